// Emscripten's side of a kept instance, put back as a new instance starts.
// This code runs inside emscripten's module code (it is given to the link as
// a pre-js), so it can reach the runtime's own state: the wrapper
// (landloom-engine.js) calls Module.freshStart before every request that
// reuses an instance, after it has put the wasm memory back to the image the
// instance was made with.
//
// A new instance starts so:
//   1. the file system is made: MEMFS at /, /tmp, /home/web_user, /dev with
//      its devices, /proc/self/fd (staticInit, run when the module's code is
//      evaluated);
//   2. the wrapper's preRun opens the standard streams on its collectors;
//   3. initRuntime lets the file system check permissions, starts the TTYs
//      and runs the module's constructors (the generator's static data, the
//      engine's umask).
// freshStart does the same three steps in the same order, after undoing
// what a run leaves in the runtime: the flags exit() and abort() set, the
// file system with every file, stream and device number, and the run-once
// marks of the time zone and the device numbering.  The streams' output goes
// through the wrapper's functions, which hand it to the current request.
//
// Module.regularFiles lists what a run left, from the file system's own
// folders rather than through paths (each path is parsed and looked up anew,
// which cost more than the listing itself).

// eslint-disable-next-line no-unused-vars -- the runtime's flags are only set here
/* global ABORT:writable, runtimeExited:writable */
/* global Module, FS, MEMFS, TTY, __ATINIT__, __tzset_js, callRuntimeCallbacks */

// The module's constructors, as initRuntime found them (it empties its list).
let constructors = [];
(Module["preRun"] = [].concat(Module["preRun"] || [])).push(() => {
  constructors = __ATINIT__.slice();
  keepFileBuffers();
});

// The buffers that hold the files' bytes are kept from one run to the next.
// A run's files grow a few kilobytes at a time, and the file system gives a
// growing file a new buffer every time its size doubles: many workers doing
// that at once in one browser process wait for each other to get fresh
// memory.  A file that grows gets a kept buffer instead (as large as the
// file system would have made it, or larger: it reads a file's bytes only up
// to its size), and the buffers of the last run's files are kept again, their
// used bytes cleared, when its file system is made anew.  Files larger than
// a kept buffer grow as before.
const KEPT_BUFFER_BYTES = 64 * 1024;
const keptBuffers = [];
const lentBuffers = new Set();

// Puts the kept buffers under the file system's growing of a file (once
// emscripten's code has made the file system's parts).
function keepFileBuffers() {
  const expandFileStorage = MEMFS.expandFileStorage;
  MEMFS.expandFileStorage = (node, capacity) => {
    const previous = node.contents ? node.contents.length : 0;
    if (previous >= capacity || capacity > KEPT_BUFFER_BYTES || !node.contents || !node.contents.subarray) {
      expandFileStorage(node, capacity);
      return;
    }
    const buffer = keptBuffers.pop() || new Uint8Array(KEPT_BUFFER_BYTES);
    if (node.usedBytes > 0) buffer.set(node.contents.subarray(0, node.usedBytes), 0);
    if (lentBuffers.has(node.contents)) giveBack(node.contents, node.usedBytes);
    lentBuffers.add(buffer);
    node.contents = buffer;
  };
}

// A kept buffer back, the first `used` bytes cleared (nothing beyond a file's
// size is ever written).
function giveBack(buffer, used) {
  lentBuffers.delete(buffer);
  buffer.fill(0, 0, used);
  keptBuffers.push(buffer);
}

// The kept buffers of every file still in the file system back; those of
// files a run removed are left to the garbage collector.
function takeBackBuffers() {
  const walk = (folder) => {
    for (const name of Object.keys(folder.contents)) {
      const node = folder.contents[name];
      if (FS.isDir(node.mode) && !node.mounted) walk(node);
      else if (FS.isFile(node.mode) && lentBuffers.has(node.contents)) giveBack(node.contents, node.usedBytes);
    }
  };
  if (FS.root) walk(FS.root);
  lentBuffers.clear();
}

// The file system as a new instance makes it, its standard streams on
// `output` and `error`.
function makeFileSystem(output, error) {
  takeBackBuffers();
  FS.root = null;
  FS.mounts = [];
  FS.devices = {};
  FS.streams = [];
  FS.nextInode = 1;
  FS.currentPath = "/";
  FS.ignorePermissions = true;
  FS.init.initialized = false;
  FS.createDevice.major = 64;
  TTY.ttys = [];
  FS.staticInit();
  FS.init(null, output, error);
  FS.ignorePermissions = false;
  TTY.init();
}

// The standard streams opened again, as file descriptors 0, 1 and 2, on the
// devices the file system was made with; false where a run has taken those
// away.
function reopenStandardStreams() {
  for (const stream of FS.streams.slice()) if (stream) FS.close(stream);
  FS.streams = [];
  try {
    FS.open("/dev/stdin", 0);
    FS.open("/dev/stdout", 1);
    FS.open("/dev/stderr", 1);
    return FS.streams.length === 3 && FS.streams.every((stream, fd) => stream && stream.fd === fd);
  } catch {
    return false;
  }
}

// `files` false for a request that never touches a file (the scores, the
// page data, the checks, the ranking, the hints): its file system is left as
// the last request left it, with only its standard streams opened again, as
// nothing it does can see the difference; a run of the generator (`files`
// true) gets the file system of a new instance.
Module["freshStart"] = (files, output, error) => {
  ABORT = false;
  runtimeExited = false;
  // The umask the constructors put on FS.mknod is put on afresh, as in a new
  // instance, where the file system is made before they run.
  if (FS.mknod.plain) FS.mknod = FS.mknod.plain;
  __tzset_js.called = false;
  if (files || !reopenStandardStreams()) makeFileSystem(output, error);
  callRuntimeCallbacks(constructors.slice());
};

// Every regular file as [path, bytes] (the bytes a view of the file's own),
// folder by folder in the order readdir gives, passing by the folders whose
// paths `passedBy` holds; a link is followed as stat follows it.
Module["regularFiles"] = (passedBy) => {
  const found = [];
  const walk = (folder, path) => {
    for (const name of Object.keys(folder.contents)) {
      const at = path === "/" ? `/${name}` : `${path}/${name}`;
      let node = folder.contents[name];
      if (FS.isLink(node.mode)) node = FS.lookupPath(at, { follow: true }).node;
      if (node.mounted) node = node.mounted.root;
      if (FS.isDir(node.mode)) {
        if (!passedBy.has(at)) walk(node, at);
      } else if (FS.isFile(node.mode)) {
        found.push([at, MEMFS.getFileDataAsTypedArray(node)]);
      }
    }
  };
  walk(FS.root, "/");
  return found;
};
