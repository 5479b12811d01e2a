// SPDX-License-Identifier: MIT
// Loaded into a process with LD_PRELOAD by bench_idle. A thread of its own waits on the
// FIFO that WENLO_WAKEPROBE_FIFO names; for each byte written there it appends one line,
// "<voluntary> <involuntary>\n", to the file WENLO_WAKEPROBE_FILE names: the context
// switches of all the process's threads so far, ended ones included, less its own. So
// asking wakes no other thread of the process, and the answer holds none of the asking.
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

int outFd = -1;
int fifoFd = -1;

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

void* answer(void*)
{
    char c;
    for (;;) {
        const ssize_t n = read(fifoFd, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return nullptr;
        // The thread's own switches: its wait for this byte is no wake-up of the program.
        rusage all;
        rusage own;
        if (getrusage(RUSAGE_SELF, &all) != 0 || getrusage(RUSAGE_THREAD, &own) != 0)
            continue;
        char line[64];
        char* at = putNumber(line, all.ru_nvcsw - own.ru_nvcsw);
        *at++ = ' ';
        at = putNumber(at, all.ru_nivcsw - own.ru_nivcsw);
        *at++ = '\n';
        [[maybe_unused]] const ssize_t written = write(outFd, line, std::size_t(at - line));
    }
}

__attribute__((constructor)) void installProbe()
{
    const char* path = std::getenv("WENLO_WAKEPROBE_FILE");
    const char* fifo = std::getenv("WENLO_WAKEPROBE_FIFO");
    if (!path || !*path || !fifo || !*fifo)
        return;
    outFd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    // Read and write: the FIFO never sees its last writer go, so a read waits for the
    // next question rather than returning at once.
    fifoFd = open(fifo, O_RDWR | O_CLOEXEC);
    // Processes this one starts do not report into the same file.
    unsetenv("WENLO_WAKEPROBE_FILE");
    unsetenv("WENLO_WAKEPROBE_FIFO");
    unsetenv("LD_PRELOAD");
    if (outFd < 0 || fifoFd < 0)
        return;
    pthread_t thread;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attr, 64 * 1024);
    pthread_create(&thread, &attr, answer, nullptr);
    pthread_attr_destroy(&attr);
}

} // namespace
