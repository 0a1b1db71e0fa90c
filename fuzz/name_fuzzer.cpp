// Escaping of player names: any 21 bytes round-trip.
#include "line_check.h"

#include <algorithm>
#include <cstring>

// Fills a record's name from the input, then checks its text and the escaped form.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    legacy_record record{};
    // Shorter input leaves zero fill behind it; bytes past 21 are ignored.
    std::memcpy(record.name, data, std::min(size, legacy_name_size));
    const std::string text = name_text(record);
    require(text.size() <= legacy_name_size && text.find('\0') == std::string::npos, "name text");
    check_escaped(text, escape_field(text));
    return 0;
}
