#include "reduce/direct_sampling.h"

#include <cstdio>

#include "base/log.h"
#include "base/conversion_options.h"
#include "units/error_unit.h"

namespace tsl {

uint8_t ReduceUnit_DIRECT_SAMPLING::claim_slot(int16_t x, int16_t y, Levels levels) {
    if (!claim_search_ || !claim_search_->searches(palettebuffer, pct_table, dpt_table)) {
        claim_search_.emplace(cached_slot_search());
    }
    const SlotScan scan = claim_search_->nearest(x, y, levels);
    if (scan.exact || scan.free_slot < 0) return scan.slot;
    palettebuffer[entry_index(x, y, scan.free_slot)] = compose_word(levels);
    claim_search_->forget();
    return static_cast<uint8_t>(scan.free_slot);
}

void ReduceUnit_DIRECT_SAMPLING::sample_pixel(int16_t x, int16_t y) {
    const ChannelColour d = dithered_colour(x, y);
    const uint8_t slot = claim_slot(x, y, target_levels(with_sampling_error(x, y, d)));
    // the reported wanted colour leaves out the error just added
    if (error_unit != nullptr && error_unit->records_sampling_errors()) {
        report_sampling_error(x, y, slot, d.red, d.green, d.blue);
    }
}

void ReduceUnit_DIRECT_SAMPLING::remap_pixels() {
    CachedSlotSearch search = cached_slot_search();
    for (int16_t y = 1; y < height; ++y) {
        const int16_t direction = (y & 1) != 0 ? 1 : -1;
        if (error_unit != nullptr) error_unit->set_direction(direction);
        int16_t x = direction > 0 ? 0 : static_cast<int16_t>(width - 1);
        for (int16_t n = 0; n < width; ++n, x = static_cast<int16_t>(x + direction)) {
            const ChannelColour w = with_remap_error(x, y, dithered_colour(x, y));
            const uint8_t slot = search.nearest(x, y, target_levels(w)).slot;
            if (error_unit != nullptr) report_remap_error(x, y, slot, w.red, w.green, w.blue);
            chunkybuffer[static_cast<size_t>(y) * width + x] = slot;
        }
    }
}

void ReduceUnit_DIRECT_SAMPLING::print_method_line(int method, const char* name) const {
    if (log.verbose()) {
        log.say("reducing field %d of %d / method %d (%s)...\n", field, field_count, method, name);
    }
}

void ReduceUnit_0_SIMPLE::build_palettes() {
    print_method_line(0, "simple");
    for (int16_t y = 1; y < height; ++y) {
        for (int16_t x = 0; x < width; ++x) sample_pixel(x, y);
    }
}

void ReduceUnit_1_SCAN_SUBDIVISION::build_palettes() {
    print_method_line(1, "scan subdivision");
    if (height <= 1) return;
    const std::vector<int> columns = subdivision_order(width);
    for (int16_t y = 1; y < height; ++y) {
        for (int x : columns) sample_pixel(static_cast<int16_t>(x), y);
    }
}

void ReduceUnit_4_SCAN_SUBDIVISION2::build_palettes() {
    print_method_line(4, "scan subdivision using columns");
    for (int x : subdivision_order(width)) {
        for (int16_t y = 1; y < height; ++y) sample_pixel(static_cast<int16_t>(x), y);
    }
}

void ReduceUnit_2_LCG::build_palettes() {
    print_method_line(2, "global linear congruential");
    const int64_t pixels = int64_t{width} * height;
    const uint64_t modulus = lcg_order_modulus(pixels);
    uint64_t q = lcg_order_start(pixels);
    for (uint64_t n = 0; n < modulus; ++n) {
        const uint64_t y = q / static_cast<uint64_t>(width);
        const uint64_t x = q - y * static_cast<uint64_t>(width);
        if (y != 0 && y < static_cast<uint64_t>(height)) sample_pixel(static_cast<int16_t>(x), static_cast<int16_t>(y));
        q = lcg_order_next(q, modulus);
    }
}

std::vector<int> subdivision_order(int width) {
    int bits = 0;
    while ((width >> bits) != 0) ++bits;  // floor(log2 W) + 1
    const int span = 1 << bits;
    const int offset = (span - width) / 2;
    std::vector<int> order;
    order.reserve(static_cast<size_t>(width));
    for (int j = 0; j < span; ++j) {
        int reversed = 0;
        for (int b = 0; b < bits; ++b) reversed |= ((j >> b) & 1) << (bits - 1 - b);
        const int x = reversed - offset;
        if (x >= 0 && x < width) order.push_back(x);
    }
    return order;
}

uint64_t lcg_order_modulus(int64_t pixels) {
    uint64_t modulus = 1;
    while (modulus <= static_cast<uint64_t>(pixels)) modulus <<= 1;
    return modulus;
}

uint64_t lcg_order_start(int64_t pixels) { return static_cast<uint64_t>(pixels / 2) | 1u; }

}  // namespace tsl
