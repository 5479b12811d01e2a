// SPDX-License-Identifier: MIT
// Loaded into a process with LD_PRELOAD by bench_idle: on SIGUSR2 the process appends one
// line, "<voluntary> <involuntary>\n", with the context switches of all its threads so far,
// those that have ended included, to the file WENLO_WAKEPROBE_FILE names. Only
// async-signal-safe calls run inside the handler.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

int probeFd = -1;

char* putNumber(char* at, long value)
{
    char digits[24];
    int n = 0;
    if (value < 0)
        value = 0;
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (n > 0)
        *at++ = digits[--n];
    return at;
}

void report(int)
{
    const int saved = errno;
    rusage ru;
    if (probeFd >= 0 && getrusage(RUSAGE_SELF, &ru) == 0) {
        char line[64];
        char* at = putNumber(line, ru.ru_nvcsw);
        *at++ = ' ';
        at = putNumber(at, ru.ru_nivcsw);
        *at++ = '\n';
        [[maybe_unused]] const ssize_t written = write(probeFd, line, std::size_t(at - line));
    }
    errno = saved;
}

__attribute__((constructor)) void installProbe()
{
    const char* path = std::getenv("WENLO_WAKEPROBE_FILE");
    if (!path || !*path)
        return;
    probeFd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (probeFd < 0)
        return;
    // Processes this one starts do not report into the same file.
    unsetenv("WENLO_WAKEPROBE_FILE");
    unsetenv("LD_PRELOAD");
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = report;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGUSR2, &sa, nullptr);
}

} // namespace
