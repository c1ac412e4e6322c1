#include "studio/served_hosts.h"

#include <arpa/inet.h>

namespace tsl::studio {

namespace {

// An address written as numbers: dotted IPv4, or IPv6 in brackets.
bool is_numeric_address(const std::string& name) {
    unsigned char bytes[16];
    if (name.size() > 2 && name.front() == '[' && name.back() == ']') {
        return ::inet_pton(AF_INET6, name.substr(1, name.size() - 2).c_str(), bytes) == 1;
    }
    return ::inet_pton(AF_INET, name.c_str(), bytes) == 1;
}

bool is_loopback(const std::string& host) { return host == "::1" || host.starts_with("127."); }

}  // namespace

bool is_wildcard_host(const std::string& host) { return host == "0.0.0.0" || host == "::"; }

std::string host_in_address(const std::string& host) {
    return host.find(':') == std::string::npos ? host : "[" + host + "]";
}

bool host_served(const std::string& served_host, int port, const std::string& named) {
    std::string suffix = ":";  // (built in two steps: GCC 12 warns wrongly of "x" + string)
    suffix += std::to_string(port);
    if (!named.ends_with(suffix)) return false;
    const std::string name = named.substr(0, named.size() - suffix.size());
    if (name == host_in_address(served_host)) return true;
    if (name == "localhost") return is_loopback(served_host) || is_wildcard_host(served_host);
    return is_wildcard_host(served_host) && is_numeric_address(name);
}

std::string address_to_open(const std::string& host, int port) {
    std::string shown = host;
    if (host == "0.0.0.0") shown = "127.0.0.1";
    if (host == "::") shown = "::1";
    return "http://" + host_in_address(shown) + ":" + std::to_string(port) + "/";
}

}  // namespace tsl::studio
