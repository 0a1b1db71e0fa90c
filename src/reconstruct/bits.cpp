// The work counter of the entry being searched.
#include "reconstruct/bits.h"

namespace recon {

thread_local search_work work_counted;
thread_local std::uint64_t steps_taken;

}  // namespace recon
