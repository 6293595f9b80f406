// Writing the viewer's files (the PNG preview, the interactive page): each is
// written into a temporary file beside its name and renamed over it only when
// complete, so that a full disk or a failed write never costs the previous
// file.
#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/memory.h"
#include "viewer/viewer.h"

namespace landloom {

namespace {

// Error state shared with the libpng callbacks.
struct png_failure {
  char message[200];
};

// libpng's (and zlib's, through it) words for a failed allocation.
bool names_lack_of_memory(const char* message) {
  return strcasestr(message, "out of memory") != nullptr || strcasestr(message, "insufficient memory") != nullptr;
}

// A failed allocation inside libpng takes the program's out-of-memory stop,
// like every other allocation; any other error goes back to encode_png.
void png_error_to_state(png_structp png, png_const_charp message) {
  if (names_lack_of_memory(message)) out_of_memory();
  auto* failure = static_cast<png_failure*>(png_get_error_ptr(png));
  if (!failure->message[0]) std::snprintf(failure->message, sizeof failure->message, "%s", message);
  png_longjmp(png, 1);
}

void png_ignore_warning(png_structp, png_const_charp) {}

// The encoded file grows in memory: nothing is written to disk until the
// whole file is known, so no temporary file waits on the encoder.
void png_write_bytes(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

void png_flush_bytes(png_structp) {}

// libpng reports errors by a long jump back into this function, so it holds
// no object with a destructor.
bool encode_png(std::string* out, const rgb_image* image, png_failure* failure) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, failure, png_error_to_state, png_ignore_warning);
  if (!png) out_of_memory();
  png_infop info = png_create_info_struct(png);
  if (!info) out_of_memory();
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, png_write_bytes, png_flush_bytes);
  png_set_IHDR(png, info, image->width, image->height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (std::uint32_t y = 0; y < image->height; ++y)
    png_write_row(png, image->pixels.data() + static_cast<std::size_t>(y) * image->width * 3);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

std::string quoted(const char* path) { return std::string("\"") + path + "\""; }

// Writes all of `bytes` to `fd`; false with errno set when it cannot.
bool write_all(int fd, const std::string& bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

// Writes the bytes and closes `fd`; the status and reason name `path`.  A
// temporary file is also synced, so that the rename never puts an empty file
// in place after a crash (EINVAL: a file system that keeps nothing to sync).
read_result write_and_close(int fd, const std::string& bytes, const char* path, bool sync) {
  bool written = write_all(fd, bytes);
  int error = errno;
  if (written && sync && fsync(fd) != 0 && errno != EINVAL) {
    written = false;
    error = errno;
  }
  bool closed = close(fd) == 0;
  if (!written) return {VIEW_CANNOT_OPEN, "cannot write " + quoted(path) + ": " + std::strerror(error)};
  if (!closed) return {VIEW_CANNOT_CLOSE, "cannot close " + quoted(path) + ": " + std::strerror(errno)};
  return {};
}

read_result cannot_open(const char* path, int error) {
  return {VIEW_CANNOT_OPEN, "cannot open " + quoted(path) + ": " + std::strerror(error)};
}

// A device, a FIFO or another file that is not a regular file: written in
// place (a FIFO without a reader is refused at once rather than waited on).
read_result write_in_place(const std::string& bytes, const char* path, bool regular) {
  int fd = regular ? open(path, O_WRONLY | O_TRUNC | O_NOCTTY) : open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return cannot_open(path, errno);
  if (!regular) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return write_and_close(fd, bytes, path, false);
}

std::string directory_of(const char* path) {
  const char* slash = std::strrchr(path, '/');
  if (!slash) return ".";
  if (slash == path) return "/";
  return std::string(path, slash);
}

}  // namespace

read_result write_output_file(const char* path, const std::string& bytes) {
  struct stat old {};
  bool exists = lstat(path, &old) == 0;
  if (exists && S_ISLNK(old.st_mode)) {
    // A link is followed only when it is ours or root's, so that a link
    // another user planted in a shared directory cannot aim the preview at
    // one of our files.
    if (old.st_uid != geteuid() && old.st_uid != 0)
      return {VIEW_CANNOT_OPEN, "cannot write " + quoted(path) + ": a symbolic link owned by another user"};
    struct stat target {};
    if (stat(path, &target) == 0) {
      if (!S_ISREG(target.st_mode)) return write_in_place(bytes, path, false);
      char* resolved = realpath(path, nullptr);
      if (resolved) {
        std::string real = resolved;
        std::free(resolved);
        struct stat real_status {};
        if (lstat(real.c_str(), &real_status) == 0 && S_ISREG(real_status.st_mode)) {
          read_result written = write_output_file(real.c_str(), bytes);
          if (written.status != VIEW_OK) written.reason += " (the target of " + quoted(path) + ")";
          return written;
        }
      }
    }
    // A dangling link is replaced by the new file.
  }
  if (exists && !S_ISREG(old.st_mode) && !S_ISLNK(old.st_mode)) return write_in_place(bytes, path, false);

  std::string temporary = directory_of(path) + "/.landloom-view-XXXXXX";
  int fd = mkstemp(temporary.data());
  if (fd < 0) {
    int error = errno;
    // A directory where no file can be made (read-only, not ours) may still
    // hold a file we may overwrite.
    if (exists && S_ISREG(old.st_mode) && (error == EACCES || error == EROFS || error == EPERM))
      return write_in_place(bytes, path, true);
    return cannot_open(path, error);
  }
  // A replaced file keeps its mode (and, for root, its owner); a new one
  // gets the usual mode for a new file.
  if (exists && S_ISREG(old.st_mode)) {
    fchmod(fd, old.st_mode & 07777);
    if (geteuid() == 0 && fchown(fd, old.st_uid, old.st_gid) != 0) {
      // The mode was set; an owner that cannot be kept is no reason to fail.
    }
  } else {
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
  }
  read_result written = write_and_close(fd, bytes, path, true);
  if (written.status != VIEW_OK) {
    unlink(temporary.c_str());
    return written;
  }
  if (std::rename(temporary.c_str(), path) != 0) {
    int error = errno;
    unlink(temporary.c_str());
    return {VIEW_CANNOT_OPEN, "cannot rename the new file to " + quoted(path) + ": " + std::strerror(error)};
  }
  return {};
}

read_result write_png(const rgb_image& image, const char* path) {
  std::string bytes;
  png_failure failure{};
  if (!encode_png(&bytes, &image, &failure))
    return {VIEW_CANNOT_OPEN, "cannot write \"" + std::string(path) + "\": " + failure.message};
  return write_output_file(path, bytes);
}

read_result write_file_atomically(const std::string& contents, const char* path) {
  return write_output_file(path, contents);
}

}  // namespace landloom
