#pragma once
// Which names a request's Host header may give for the address the studio
// serves: the address itself ("[::1]:port" for an IPv6 one), "localhost" for
// a loopback one, and, when it serves every address of the machine (0.0.0.0
// or ::), any address written as numbers. Never another name: a page of
// another site could make one of its own point here.

#include <string>

namespace tsl::studio {

bool is_wildcard_host(const std::string& host);
// The host as written in an address: an IPv6 one in brackets.
std::string host_in_address(const std::string& host);
bool host_served(const std::string& served_host, int port, const std::string& named);
// What to open in a browser for a server on `host` and `port`.
std::string address_to_open(const std::string& host, int port);

}  // namespace tsl::studio
