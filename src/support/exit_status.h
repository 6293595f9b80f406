// The exit statuses of landloom, one name for each row of the table in the
// README.  Every way the process ends passes one of these to process_exit (or
// returns STATUS_OK from main); the numbers are part of the interface, since
// scripts and landloom-pick tell the classes of failure apart by them.
#pragma once

namespace landloom {

inline constexpr int STATUS_OK = 0;               // success; also --version
inline constexpr int STATUS_BAD_LINE = 1;         // a key line without '=' or blank; a null neighbourhood record
inline constexpr int STATUS_USAGE = 11;           // usage text shown: --help, bad option, positional argument
inline constexpr int STATUS_DEBUG_STOP = 12;      // terminated at a debug pause point
inline constexpr int STATUS_INCONSISTENT = 18;    // internal inconsistency: a state the program never makes
inline constexpr int STATUS_ABORTED = 19;         // generation aborted, "debug.tavu map" written
inline constexpr int STATUS_NOT_FOUND = 20;       // a file to be read does not exist (the configuration too)
inline constexpr int STATUS_EXISTS = 22;          // a file that must be new exists
inline constexpr int STATUS_CANNOT_OPEN = 29;     // a file cannot be opened or written
inline constexpr int STATUS_CANNOT_CLOSE = 30;    // a file cannot be closed ("cannot close: disk full?")
inline constexpr int STATUS_OUT_OF_MEMORY = 31;   // out of memory
inline constexpr int STATUS_LIMIT = 32;           // a fixed buffer or nesting limit exceeded
inline constexpr int STATUS_CONFIG_CLOSE = 35;    // the section reader cannot close the configuration file
inline constexpr int STATUS_OUT_OF_ORDER = 42;    // a stateful module used out of order
inline constexpr int STATUS_INVALID_VALUE = 43;   // an invalid value or argument, contradicting settings
inline constexpr int STATUS_INVALID_INPUT = 44;   // invalid input: a configuration error, an unknown map type,
                                                  // a stream that ends early, a missing digit

}  // namespace landloom
