/* The floor of an idle `vrw ui`: a process that holds as much touched memory as the UI holds and wakes as
 * often as the UI's idle loop does, doing nothing else. On some machines the kernel or the hypervisor charges
 * a process for the memory it holds even while it sleeps; this shows that share apart from the UI's own work.
 *
 *     idle_floor KIB
 *
 * It writes one line to standard output once the memory is touched, then waits until it is killed.
 * bench/run_bench.py builds it with `cc -O2` and measures it as it measures `vrw ui`. */

#include <poll.h>
#include <stdio.h>
#include <stdlib.h>

enum { k_page = 4096, k_wake_ms = 200 };

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: idle_floor KIB\n");
        return 2;
    }
    const size_t size = (size_t)strtoull(argv[1], NULL, 10) * 1024;
    volatile char *memory = malloc(size);
    if (memory == NULL) {
        return 1;
    }
    for (size_t i = 0; i < size; i += k_page) {
        memory[i] = 1;
    }
    printf("ready\n");
    fflush(stdout);
    for (;;) {
        poll(NULL, 0, k_wake_ms);
    }
}
