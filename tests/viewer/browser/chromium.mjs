// How every browser test and benchmark starts the system's chromium: headless,
// without a GPU, with a fresh profile in `profileDir`, without the background
// connections a closed network refuses, and without the sandbox only when
// running as root (which the sandbox refuses).  Shared by the pages' and the
// engine's browser tests and the workbench's benchmark.
export function chromiumLaunchOptions(profileDir, extra = {}) {
  const args = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", `--user-data-dir=${profileDir}`];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  return {
    executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
    headless: false,  // --headless is among the arguments
    args,
    ...extra,
  };
}
