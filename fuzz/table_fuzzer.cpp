// Any bytes as an old high-score table (410 bytes or fewer read as the old
// layout, padded; more as the 0.5.0 layout, padded or cut), through
// decoding, count search and line formatting.
#include "line_check.h"

#include <algorithm>
#include <cstring>

namespace {

// Caps scores so that each input ends in milliseconds under the sanitizers;
// the search's time on full 32-bit scores is measured by bench/search_hunt.
constexpr std::uint32_t score_cap = 1u << 22;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const legacy_layout *layout = layout_for_size(size <= 410 ? 410 : 440);
    require(layout != nullptr, "layout");
    unsigned char bytes[440] = {};
    std::memcpy(bytes, data, std::min(size, layout->file_size));
    const legacy_table table = decode_legacy_table(*layout, bytes);
    for (legacy_record record : table.entries) {
        const std::string escaped = escape_field(name_text(record));
        check_escaped(name_text(record), escaped);
        if (record.score > score_cap)
            record.score %= score_cap;
        if (record.score == 0)
            continue;
        const std::optional<reconstruction> r = reconstruct(record);
        if (!r)
            continue;
        require(r->duration >= 1 && r->duration <= 99999 && r->words < record.score, "reconstruction bounds");
        check_score_line(format_score_line(record, *r, escaped, "english"), record, *r, "english");
    }
    return 0;
}
