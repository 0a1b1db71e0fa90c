// Writing score lines: one TAB-separated line per rebuilt entry, appended to
// the score list file.
#include "legacy_record.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How lines reach the score list, which other writers may append to at the
// same time (another score-convert run, the game itself):
// - A file's lines are built first and go out together, in writes of whole
//   lines of at most PIPE_BUF bytes: a pipe or FIFO takes such a write whole
//   or not at all, and on a regular file one write is one append. A write
//   that puts out less than it was given goes on from where it stopped.
// - On a regular file an advisory write lock (fcntl) is held from the first
//   write to the close. Other score-convert runs wait for it, so none can
//   append between this run's write and its cut-back below, and a cut-back
//   never takes their lines. A FIFO or pipe needs none: its writes of at most
//   PIPE_BUF bytes never mix, and nothing is cut back there. Where the
//   filesystem takes no locks the lines go out without one: still whole, but
//   another run's lines may come between two writes of one file's lines.
// - A regular list whose last line has no newline (edited by hand, torn by a
//   kill -9) first gets one, under the lock, so that the new lines start on a
//   line of their own and no byte of the list changes.
// - A FIFO or pipe is written without blocking: when it is full, the run
//   waits for room with poll(), and says so once a second has gone by.
// - The file size limit is known ahead, so the lines that would pass it are
//   never sent: the lines before them land whole, and not a byte of the rest.
// - A write that fails (a full disk) is not retried. Its torn last line is
//   cut off again, and only while the file still ends where that write
//   ended: a writer that takes no lock (the game) may have appended since,
//   and then nothing is cut (its line follows the torn piece, which has to
//   stay). Such a writer could still slip in during the instant between that
//   check and the cut; no advisory scheme can keep it out.
// Space is not reserved ahead (fallocate): that would cost calls on every
// file of every run to spare a cut-back that is already safe among
// score-convert runs.
struct pending_lines {
    std::string text;
    std::size_t ends[legacy_table_entries];  // where each line ends in text
    std::size_t count;
};

// The signal guard. The kernel copies a write into a regular file a page at
// a time and gives up between two pages when a signal that kills the process
// is pending, so a line that spans a page boundary of the file would be left
// torn there (splitting the writes at page boundaries would not help: the
// line's place is set by what the file held before). So while lines go out
// to a regular list (and while a torn one is cut back), a signal that would
// end the run is only noted, and the run ends by it, with the signal's own
// default action, as soon as they are out; anywhere else the handler ends
// the run at once, as the default action would have. A signal that has a
// handler kills nothing, so a write it lands in goes on to its end. Handlers
// are installed once and the guard is a variable, so it costs no call per
// file. SIGKILL cannot be caught, and a kill -9 that lands during a write
// crossing a page boundary inside a line still leaves that line torn at the
// boundary. A write to a regular list that blocks (a hung network
// filesystem) holds the signal as long as it blocks. Signals stay free
// while the run waits for the lock, and while it writes to a pipe or FIFO,
// where a write of at most PIPE_BUF bytes goes in whole or not at all.
//
// The handler can reach nothing but variables of static storage: these two
// are the only state outside the records.
volatile std::sig_atomic_t lines_going_out = 0;
volatile std::sig_atomic_t caught_signal = 0;

// The signal's own default action ends the run, so that its status is the
// signal's (128 plus its number in the shell), as if no handler had been
// there. Both calls may be made in a handler; there the signal is blocked
// until the handler returns, and then acts.
void end_by_default(int sig)
{
    struct sigaction by_default {};
    by_default.sa_handler = SIG_DFL;
    sigemptyset(&by_default.sa_mask);
    sigaction(sig, &by_default, nullptr);
    raise(sig);
}

void note_signal(int sig)
{
    if (lines_going_out)
        caught_signal = sig;
    else
        end_by_default(sig);
}

// The signals whose default action ends the process and that others send
// (Ctrl-C, kill, a hangup, a CPU limit, the real-time signals below). Left
// out: the faults the program itself would raise, which cannot wait; SIGPIPE
// and SIGXFSZ, which the driver ignores so that writes fail with a message;
// the signals that stop the process, which tear nothing; and those ignored
// by default.
constexpr int guarded_signals[] = {
    SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
#ifdef SIGIO
    SIGIO,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

// A signal that was ignored when the run started (nohup's hangup, Ctrl-C in
// a background job of a script) stays ignored: only a default action is
// replaced. The handler returns only while lines go out, and then the write
// it interrupted goes on (SA_RESTART).
void guard_signal(int sig)
{
    struct sigaction inherited;
    if (sigaction(sig, nullptr, &inherited) != 0 || (inherited.sa_flags & SA_SIGINFO) ||
        inherited.sa_handler != SIG_DFL)
        return;
    struct sigaction noting {};
    noting.sa_handler = note_signal;
    sigfillset(&noting.sa_mask);
    noting.sa_flags = SA_RESTART;
    sigaction(sig, &noting, nullptr);
}

// The stretch in which a signal waits: the fences keep the compiler from
// moving the writes across the guard's two stores.
void hold_signals()
{
    lines_going_out = 1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

void release_signals()
{
    std::atomic_signal_fence(std::memory_order_seq_cst);
    lines_going_out = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (const int sig = caught_signal)
        end_by_default(sig);
}

// An open that a signal's handler interrupted is tried again.
int open_retrying(const char *path, int flags)
{
    for (;;) {
        const int fd = open(path, flags, 0666);
        if (fd >= 0 || errno != EINTR)
            return fd;
    }
}

// The longest run of whole lines from the start that fits in n bytes.
std::size_t whole_lines_within(const pending_lines &lines, std::size_t n)
{
    std::size_t fit = 0;
    for (std::size_t i = 0; i < lines.count && lines.ends[i] <= n; i++)
        fit = lines.ends[i];
    return fit;
}

// The last byte of a regular list is read through the descriptor the lines
// go out on, so it is opened for reading too; a list that may be written but
// not read is written as it is.
int open_regular_for_appending(const char *path)
{
    const int flags = O_APPEND | O_CREAT | O_NOCTTY | O_CLOEXEC;
    const int fd = open_retrying(path, O_RDWR | flags);
    return fd >= 0 || errno != EACCES ? fd : open_retrying(path, O_WRONLY | flags);
}

// A FIFO without a reader holds the open until one comes: the open first
// tries without waiting, so that the run can say what it waits for. A FIFO
// stays without blocking, so that a reader that does not read can be told
// from one that reads; other devices (a terminal) block as they would have.
int open_for_appending(const score_list_file &dst)
{
    if (dst.regular)
        return open_regular_for_appending(dst.path);
    const int flags = O_WRONLY | O_APPEND | O_CREAT | O_NOCTTY | O_CLOEXEC;
    int fd = open(dst.path, flags | O_NONBLOCK, 0666);
    if (fd < 0 && errno == ENXIO) {
        std::printf("Waiting for a reader of %s ...\n", dst.path);
        std::fflush(stdout);
        fd = open_retrying(dst.path, flags);
    }
    if (fd < 0)
        return fd;
    const int status = fcntl(fd, F_GETFL);
    const int wanted = dst.fifo ? status | O_NONBLOCK : status & ~O_NONBLOCK;
    if (status != -1 && (wanted == status || fcntl(fd, F_SETFL, wanted) == 0))
        return fd;
    close(fd);
    return -1;
}

outcome open_score_list(score_list_file &dst, int *fd)
{
    *fd = dst.kept_fd;
    if (*fd >= 0)
        return std::nullopt;
    *fd = open_for_appending(dst);
    if (*fd < 0)
        return failure{"Cannot open %s for writing!\n", dst.path};
    struct stat st;
    if (!dst.identity.known && fstat(*fd, &st) == 0) {
        dst.identity = identity_of(st);  // created by this run: no old file may be it either
        dst.regular = S_ISREG(st.st_mode);
        dst.fifo = S_ISFIFO(st.st_mode);
        dst.left_end = st.st_size;
        if (!dst.regular) {
            // Made a FIFO by another program since the run started: opened
            // for reading too, it would never miss a reader.
            close(*fd);
            return open_score_list(dst, fd);
        }
    }
    if (!dst.regular)
        dst.kept_fd = *fd;
    return std::nullopt;
}

struct flock whole_file_write_lock()
{
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    return whole;
}

// Said again only when the holder changes: runs side by side take the lock
// in turn, a file's lines at a time, and one word for each is enough.
void say_waiting_for_lock(score_list_file &dst, pid_t holder)
{
    const pid_t named = holder > 0 ? holder : -1;
    if (named == dst.told_lock_holder)
        return;
    dst.told_lock_holder = named;
    if (named > 0)
        std::printf("Waiting for the lock on %s held by process %d ...\n", dst.path, static_cast<int>(named));
    else
        std::printf("Waiting for the lock on %s ...\n", dst.path);
    std::fflush(stdout);
}

// Another program's lock (even a reader's) is waited for, but not without a
// word; the system names its holder where it can (not across machines or
// for a lock of an open file description). Files that take no lock (some
// network filesystems) are written without.
void lock_score_list(int fd, score_list_file &dst)
{
    struct flock whole = whole_file_write_lock();
    while (fcntl(fd, F_SETLK, &whole) != 0) {
        if (errno == EINTR)
            continue;
        if (errno != EACCES && errno != EAGAIN)
            return;
        struct flock holder = whole_file_write_lock();
        if (fcntl(fd, F_GETLK, &holder) == 0 && holder.l_type == F_UNLCK)
            continue;  // released in between
        say_waiting_for_lock(dst, holder.l_pid);
        while (fcntl(fd, F_SETLKW, &whole) != 0 && errno == EINTR) {
        }
        return;
    }
}

// The last byte of a regular list, or '\n' for an empty one and one whose
// last byte cannot be read; *size receives its size (-1 when unknown).
// dst.left_end is usually still the list's end: two bytes asked for from
// just before it then come back as one, which says both that the list ends
// there and what its last byte is, in a single call.
char last_byte(int fd, const score_list_file &dst, off_t *size)
{
    char bytes[2];
    if (dst.left_end > 0 && pread(fd, bytes, 2, dst.left_end - 1) == 1) {
        *size = dst.left_end;
        return bytes[0];
    }
    struct stat st;
    *size = fstat(fd, &st) == 0 && st.st_size >= 0 ? st.st_size : -1;
    if (*size <= 0 || pread(fd, bytes, 1, *size - 1) != 1)
        return '\n';
    return bytes[0];
}

// Ends the list's last line, so that the new lines start on a line of their
// own.
bool end_last_line(int fd)
{
    ssize_t w;
    while ((w = write(fd, "\n", 1)) < 0 && errno == EINTR) {
    }
    return w == 1;
}

void say_last_line_ended(const score_list_file &dst)
{
    std::printf("%s did not end with a newline; the new lines start on a line of their own.\n", dst.path);
    std::fflush(stdout);
}

// How many bytes of the lines may go out before the file size limit, which
// only regular files have, once `before` bytes (a newline that ends the
// list's last line) have gone out ahead of them.
std::size_t bytes_within_limit(const score_list_file &dst, off_t size, std::size_t before, const pending_lines &lines)
{
    if (!dst.regular || dst.size_limit == RLIM_INFINITY || size < 0)
        return lines.text.size();
    const rlim_t taken = static_cast<rlim_t>(size) + before;
    const rlim_t room = dst.size_limit > taken ? dst.size_limit - taken : 0;
    return whole_lines_within(lines, room < lines.text.size() ? static_cast<std::size_t>(room) : lines.text.size());
}

// Where the write from `from` ends: as many whole lines as fit in PIPE_BUF
// bytes, up to n, and at least to the end of the line `from` is in.
std::size_t next_write_end(const pending_lines &lines, std::size_t from, std::size_t n)
{
    std::size_t end = whole_lines_within(lines, std::min(n, from + PIPE_BUF));
    for (std::size_t i = 0; end <= from && i < lines.count; i++)
        end = lines.ends[i];
    return end;
}

// A full FIFO or pipe: waits until it takes a write again, with a word once
// the reader has left it full for about a second.
void wait_for_room(int fd, const score_list_file &dst)
{
    constexpr int patience_ms = 1000;
    struct pollfd room {fd, POLLOUT, 0};
    int timeout = patience_ms;
    for (;;) {
        const int ready = poll(&room, 1, timeout);
        if (ready > 0 || (ready < 0 && errno != EINTR))
            return;  // a failure is the write's to tell
        if (ready < 0)
            continue;
        std::printf("Waiting for the reader of %s to read ...\n", dst.path);
        std::fflush(stdout);
        timeout = -1;
    }
}

// Sends the first n bytes (whole lines) and counts in *sent what went out.
bool send_lines(int fd, const score_list_file &dst, const pending_lines &lines, std::size_t n, std::size_t *sent)
{
    *sent = 0;
    while (*sent < n) {
        const std::size_t chunk = next_write_end(lines, *sent, n) - *sent;
        const ssize_t w = write(fd, lines.text.data() + *sent, chunk);
        if (w > 0) {
            *sent += static_cast<std::size_t>(w);
        } else if (w < 0 && errno == EINTR) {
            continue;
        } else if (w < 0 && errno == EAGAIN && dst.fifo) {
            wait_for_room(fd, dst);
        } else {
            return false;
        }
    }
    return true;
}

// After a failed write: cut off the part of a line it left at the end.
void cut_torn_line(int fd, const pending_lines &lines, std::size_t sent)
{
    const std::size_t torn = sent - whole_lines_within(lines, sent);
    if (torn == 0)
        return;
    struct stat st;
    const off_t end = lseek(fd, 0, SEEK_CUR);
    if (end < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != end)
        return;
    if (ftruncate(fd, end - static_cast<off_t>(torn)) != 0) {
        // Nothing more can be done; the failure is reported all the same.
    }
}

outcome append_lines(int fd, score_list_file &dst, const pending_lines &lines)
{
    if (lines.count == 0)
        return std::nullopt;
    off_t size = -1;
    std::size_t newline = 0;
    if (dst.regular) {
        lock_score_list(fd, dst);
        newline = last_byte(fd, dst, &size) == '\n' ? 0 : 1;
    }
    const std::size_t allowed = bytes_within_limit(dst, size, newline, lines);
    std::size_t sent = 0;
    if (dst.regular)
        hold_signals();
    const bool ended = newline == 0 || end_last_line(fd);
    const bool whole = ended && send_lines(fd, dst, lines, allowed, &sent);
    if (!whole)
        cut_torn_line(fd, lines, sent);
    if (dst.regular)
        release_signals();
    if (newline != 0 && ended)
        say_last_line_ended(dst);
    dst.left_end = size < 0 ? -1 : size + static_cast<off_t>(newline + sent);
    if (!whole || allowed < lines.text.size())
        return failure{"Cannot write to %s!\n", dst.path};
    return std::nullopt;
}

outcome close_score_list(int fd, const score_list_file &dst)
{
    if (fd == dst.kept_fd)
        return std::nullopt;
    if (close(fd) != 0 && errno != EINTR)
        return failure{"Cannot write to %s!\n", dst.path};
    return std::nullopt;
}

// The lines of a table, in table order. Lines built before a failure are
// kept, so that they are still appended.
outcome build_lines(const legacy_table &table, const char *src_path, pending_lines *lines)
{
    try {
        for (const legacy_record &record : table.entries) {
            const std::string escaped = escape_field(name_text(record));
            if (record.score == 0)
                continue;
            const std::optional<reconstruction> r = reconstruct(record);
            if (!r)
                continue;
            const std::string word_list = word_list_of(src_path);
            if (word_list.empty())
                return failure{"Cannot determine word list of %s.\n", src_path};
            lines->text += format_score_line(record, *r, escaped, word_list);  // unchanged if it throws
            lines->ends[lines->count++] = lines->text.size();
        }
    } catch (const std::bad_alloc &) {
        return failure{"error in calloc\n", ""};
    }
    return std::nullopt;
}

}  // namespace

std::string name_text(const legacy_record &record)
{
    const void *nul = std::memchr(record.name, 0, legacy_name_size);
    std::size_t len = nul ? static_cast<std::size_t>(static_cast<const unsigned char *>(nul) - record.name)
                          : legacy_name_size;
    return std::string(reinterpret_cast<const char *>(record.name), len);
}

std::string escape_field(const std::string &text)
{
    std::string out;
    out.reserve(2 * text.size());
    for (char c : text) {
        if (c == '\t' || c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

std::string word_list_of(const char *src_path)
{
    std::string path(src_path);
    std::size_t at = path.rfind("high.");
    return at == std::string::npos ? path : path.substr(at + 5);
}

std::string format_score_line(const legacy_record &record, const reconstruction &r,
                              const std::string &escaped_name, const std::string &word_list)
{
    // Both differences and the product are 32-bit in the score list format.
    std::uint32_t rest = static_cast<std::uint32_t>(r.total - r.words);
    std::uint32_t centis = r.duration * 100u;
    std::string line;
    line += std::to_string(record.score) + '\t' + std::to_string(rest) + '\t' +
            std::to_string(r.words) + '\t' + escaped_name + '\t' + word_list +
            "\trule.classic\t" + std::to_string(centis) + "\t0\n";
    return line;
}

score_list_file score_list_at(const char *dst_path)
{
    score_list_file dst{dst_path, {}, true, false, RLIM_INFINITY, -1, 0, -1};
    struct stat st;
    if (stat(dst_path, &st) == 0) {
        dst.identity = identity_of(st);
        dst.regular = S_ISREG(st.st_mode);
        dst.fifo = S_ISFIFO(st.st_mode);
        dst.left_end = st.st_size;
    }
    struct rlimit limit;
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0)
        dst.size_limit = limit.rlim_cur;
    return dst;
}

outcome write_score_lines(const legacy_table &table, const char *src_path, score_list_file &dst)
{
    int fd;
    if (outcome o = open_score_list(dst, &fd))
        return o;
    pending_lines lines{};
    const outcome built = build_lines(table, src_path, &lines);
    const outcome sent = append_lines(fd, dst, lines);
    const outcome closed = close_score_list(fd, dst);
    return sent ? sent : built ? built : closed;
}

outcome close_kept_score_list(score_list_file &dst)
{
    const int fd = dst.kept_fd;
    dst.kept_fd = -1;
    return fd < 0 ? std::nullopt : close_score_list(fd, dst);
}

void guard_writes_against_signals()
{
    for (int sig : guarded_signals)
        guard_signal(sig);
#ifdef SIGRTMIN
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; sig++)
        guard_signal(sig);
#endif
}
