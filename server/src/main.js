#!/usr/bin/env node
// Starts the service: node src/main.js --port 8787 --data DIR [--seed demo] [--test-control] ...
// The first line on stdout is always "listening on http://127.0.0.1:PORT".
import { StartupError } from './errors.js';
import { parseArgs, USAGE, UsageError } from './options.js';

async function main() {
  let opts;
  try {
    opts = parseArgs(process.argv.slice(2));
  } catch (err) {
    if (!(err instanceof UsageError)) throw err;
    if (err.message) process.stderr.write(`error: ${err.message}\n`);
    process.stderr.write(USAGE);
    process.exit(err.message ? 2 : 0);
  }

  // Loaded only once the options are known good, so usage errors come at once.
  const { createService } = await import('./service.js');
  const { runSeeds } = await import('./seed.js');
  const service = createService(opts);
  await runSeeds(service.ctx, opts.seeds);
  let stopping = false;
  const stop = async () => {
    if (stopping) return;
    stopping = true;
    // Never hang on the way out: a stuck close is cut short.
    setTimeout(() => process.exit(0), 2000).unref();
    try {
      await service.close();
    } finally {
      process.exit(0);
    }
  };
  // Installed before the first line goes out: whoever reads that line may
  // signal at once, and must find the clean shutdown in place.
  process.on('SIGTERM', stop);
  process.on('SIGINT', stop);

  const port = await service.listen(opts.port);
  process.stdout.write(`listening on http://127.0.0.1:${port}\n`);
}

main().catch((err) => {
  if (err instanceof StartupError) {
    process.stderr.write(`error: ${err.message}\n`);
    process.exit(2);
  }
  process.stderr.write(`error: ${err.stack ?? err}\n`);
  process.exit(1);
});
