/* An allocation-failing shim, loaded into a test run with LD_PRELOAD.
 *
 * It counts every allocation of the C heap (malloc, calloc, realloc and the
 * aligned forms; operator new allocates through malloc) and makes one of them
 * fail as the system does when memory runs out:
 *   LANDLOOM_FAIL_ALLOCATION=N    the Nth allocation fails (counted from 1)
 *   LANDLOOM_FAIL_ALLOCATION=N+   the Nth and every later one fail
 *   LANDLOOM_COUNT_ALLOCATIONS=F  at exit, the number of allocations made is
 *                                 written to the file F
 * Without these it only counts. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

extern void* __libc_malloc(size_t size);
extern void* __libc_calloc(size_t count, size_t size);
extern void* __libc_realloc(void* memory, size_t size);
extern void* __libc_memalign(size_t alignment, size_t size);

static int configured = 0;
static unsigned long fail_at = 0; /* 0: never */
static int fail_from_then_on = 0;
static unsigned long allocations = 0;

static void configure(void) {
  const char* setting = getenv("LANDLOOM_FAIL_ALLOCATION");
  configured = 1;
  if (setting == NULL) return;
  char* end = NULL;
  fail_at = strtoul(setting, &end, 10);
  fail_from_then_on = end != NULL && *end == '+';
}

/* Counts one allocation; true when it is to fail. */
static int allocation_fails(void) {
  if (!configured) configure();
  ++allocations;
  return fail_at != 0 && (allocations == fail_at || (fail_from_then_on && allocations > fail_at));
}

void* malloc(size_t size) {
  if (allocation_fails()) {
    errno = ENOMEM;
    return NULL;
  }
  return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) {
  if (allocation_fails()) {
    errno = ENOMEM;
    return NULL;
  }
  return __libc_calloc(count, size);
}

void* realloc(void* memory, size_t size) {
  if (memory != NULL && size == 0) return __libc_realloc(memory, size); /* a release */
  if (allocation_fails()) {
    errno = ENOMEM;
    return NULL;
  }
  return __libc_realloc(memory, size);
}

void* memalign(size_t alignment, size_t size) {
  if (allocation_fails()) {
    errno = ENOMEM;
    return NULL;
  }
  return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }

int posix_memalign(void** memory, size_t alignment, size_t size) {
  void* got = memalign(alignment, size);
  if (got == NULL) return ENOMEM;
  *memory = got;
  return 0;
}

__attribute__((destructor)) static void report_count(void) {
  const char* path = getenv("LANDLOOM_COUNT_ALLOCATIONS");
  if (path == NULL) return;
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  char text[32];
  int length = snprintf(text, sizeof text, "%lu\n", allocations);
  if (length > 0) (void)!write(fd, text, (size_t)length);
  close(fd);
}
