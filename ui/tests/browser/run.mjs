// Runs the browser tests (all, or the files named) against the program's loopback test server;
// exit 77 (skipped) until it is built.
import { existsSync, readdirSync } from 'node:fs';
import { spawnSync } from 'node:child_process';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { serverBinary } from './harness.mjs';

const here = dirname(fileURLToPath(import.meta.url));
if (!existsSync(serverBinary)) {
  console.log(`skipped: ${serverBinary} is not built yet`);
  process.exit(77);
}
if (!existsSync(join(here, '../../dist/index.html'))) {
  console.log('ui/dist is missing: build the tamberline_page target first');
  process.exit(1);
}
const named = process.argv.slice(2);
const files = (named.length ? named : readdirSync(here).filter((f) => f.endsWith('.test.mjs')).sort()).map((f) => join(here, f));
const run = spawnSync(process.execPath, ['--test', '--test-concurrency=1', ...files], { stdio: 'inherit' });
process.exit(run.status ?? 1);
