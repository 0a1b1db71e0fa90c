// Any bytes as an old high-score table (410 bytes or fewer read as the old
// layout, padded; more as the 0.5.0 layout, padded or cut), through
// decoding, count search and line formatting. Scores keep all 32 bits: run
// with -timeout and -report_slow_units, so that an entry the search takes
// long over is a finding too.
#include "line_check.h"

#include <algorithm>
#include <cstring>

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
