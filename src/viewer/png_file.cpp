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

#include "viewer/viewer.h"

namespace landloom {

namespace {

// Error state shared with the libpng callbacks.
struct png_failure {
  char message[200];
};

void png_error_to_state(png_structp png, png_const_charp message) {
  auto* failure = static_cast<png_failure*>(png_get_error_ptr(png));
  if (!failure->message[0]) std::snprintf(failure->message, sizeof failure->message, "%s", message);
  png_longjmp(png, 1);
}

void png_ignore_warning(png_structp, png_const_charp) {}

struct png_sink {
  std::FILE* file;
  png_failure* failure;
};

// Writes through stdio and reports the system's reason for a short write.
void png_write_bytes(png_structp png, png_bytep data, png_size_t length) {
  auto* sink = static_cast<png_sink*>(png_get_io_ptr(png));
  if (std::fwrite(data, 1, length, sink->file) != length) {
    std::snprintf(sink->failure->message, sizeof sink->failure->message, "%s", std::strerror(errno));
    png_error(png, sink->failure->message);
  }
}

void png_flush_bytes(png_structp) {}

// libpng reports errors by a long jump back into this function, so it holds
// no object with a destructor.
bool encode_png(std::FILE* file, const rgb_image* image, png_failure* failure) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, failure, png_error_to_state, png_ignore_warning);
  if (!png) {
    std::snprintf(failure->message, sizeof failure->message, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  png_sink sink{file, failure};
  if (!info || setjmp(png_jmpbuf(png))) {
    if (!info) std::snprintf(failure->message, sizeof failure->message, "out of memory");
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return false;
  }
  png_set_write_fn(png, &sink, png_write_bytes, png_flush_bytes);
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

// Encodes into an open file and closes it; the status and reason name `path`.
read_result encode_and_close(std::FILE* file, const file_encoder& encode, const char* path) {
  std::string reason;
  bool encoded = encode(file, reason);
  if (encoded && std::fflush(file) != 0) {
    encoded = false;
    reason = std::strerror(errno);
  }
  bool closed = std::fclose(file) == 0;
  if (!encoded) return {VIEW_CANNOT_OPEN, "cannot write " + quoted(path) + ": " + reason};
  if (!closed) return {VIEW_CANNOT_CLOSE, "cannot close " + quoted(path) + ": " + std::strerror(errno)};
  return {};
}

read_result cannot_open(const char* path, int error) {
  return {VIEW_CANNOT_OPEN, "cannot open " + quoted(path) + ": " + std::strerror(error)};
}

// A device, a FIFO or another file that is not a regular file: written in
// place (a FIFO without a reader is refused at once rather than waited on).
read_result write_in_place(const file_encoder& encode, const char* path, bool regular) {
  int fd = regular ? open(path, O_WRONLY | O_TRUNC | O_NOCTTY) : open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return cannot_open(path, errno);
  if (!regular) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::FILE* file = fdopen(fd, "wb");
  if (!file) {
    int error = errno;
    close(fd);
    return cannot_open(path, error);
  }
  return encode_and_close(file, encode, path);
}

std::string directory_of(const char* path) {
  const char* slash = std::strrchr(path, '/');
  if (!slash) return ".";
  if (slash == path) return "/";
  return std::string(path, slash);
}

}  // namespace

read_result write_output_file(const char* path, const file_encoder& encode) {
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
      if (!S_ISREG(target.st_mode)) return write_in_place(encode, path, false);
      char* resolved = realpath(path, nullptr);
      if (resolved) {
        std::string real = resolved;
        std::free(resolved);
        struct stat real_status {};
        if (lstat(real.c_str(), &real_status) == 0 && S_ISREG(real_status.st_mode)) {
          read_result written = write_output_file(real.c_str(), encode);
          if (written.status != VIEW_OK) written.reason += " (the target of " + quoted(path) + ")";
          return written;
        }
      }
    }
    // A dangling link is replaced by the new file.
  }
  if (exists && !S_ISREG(old.st_mode) && !S_ISLNK(old.st_mode)) return write_in_place(encode, path, false);

  std::string temporary = directory_of(path) + "/.landloom-view-XXXXXX";
  int fd = mkstemp(temporary.data());
  if (fd < 0) {
    int error = errno;
    // A directory where no file can be made (read-only, not ours) may still
    // hold a file we may overwrite.
    if (exists && S_ISREG(old.st_mode) && (error == EACCES || error == EROFS || error == EPERM))
      return write_in_place(encode, path, true);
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
  std::FILE* file = fdopen(fd, "wb");
  if (!file) {
    int error = errno;
    close(fd);
    unlink(temporary.c_str());
    return cannot_open(path, error);
  }
  read_result written = encode_and_close(file, encode, path);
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
  return write_output_file(path, [&image](std::FILE* file, std::string& reason) {
    png_failure failure{};
    if (encode_png(file, &image, &failure)) return true;
    reason = failure.message;
    return false;
  });
}

read_result write_file_atomically(const std::string& contents, const char* path) {
  return write_output_file(path, [&contents](std::FILE* file, std::string& reason) {
    if (std::fwrite(contents.data(), 1, contents.size(), file) == contents.size()) return true;
    reason = std::strerror(errno);
    return false;
  });
}

}  // namespace landloom
