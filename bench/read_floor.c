/* The floor of a command that reads files: opens, reads to the end and closes each file named in LIST (one
 * path a line, relative to the current directory), in order, and does nothing else. No output, no checks,
 * no allocation per file: what remains is the kernel's work for those files and the start of a process.
 *
 *     read_floor LIST
 *
 * bench/run_bench.py builds it with `cc -O2` and times each command beside it. Exits with status 1 when the
 * list or a file cannot be read, so that a benchmark never times a shortcut. */

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static char buffer[1 << 16];

static int read_to_end(int fd, char *target, size_t room)
{
    for (;;) {
        ssize_t n = read(fd, target, room);
        if (n == 0) {
            return 0;
        }
        if (n < 0) {
            return -1;
        }
    }
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: read_floor LIST\n");
        return 2;
    }
    int list_fd = open(argv[1], O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (list_fd < 0 || fstat(list_fd, &st) != 0) {
        perror(argv[1]);
        return 1;
    }
    char *list = malloc((size_t)st.st_size + 1);
    size_t length = 0;
    while (list != NULL && length < (size_t)st.st_size) {
        ssize_t n = read(list_fd, list + length, (size_t)st.st_size - length);
        if (n <= 0) {
            break;
        }
        length += (size_t)n;
    }
    close(list_fd);
    if (list == NULL || length != (size_t)st.st_size) {
        perror(argv[1]);
        return 1;
    }
    list[length] = '\0';

    for (char *path = list; *path != '\0';) {
        char *end = strchr(path, '\n');
        if (end != NULL) {
            *end = '\0';
        }
        int fd = open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0 || read_to_end(fd, buffer, sizeof buffer) != 0) {
            perror(path);
            return 1;
        }
        close(fd);
        if (end == NULL) {
            break;
        }
        path = end + 1;
    }
    free(list);
    return 0;
}
