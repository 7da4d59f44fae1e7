// The browser tests' own small runner: named checks that go on after a
// failure, and one closing count that sets the exit status.

const counts = { passed: 0, failed: 0, skipped: 0 };

/** Runs one check; a check that returns a string was skipped for that reason. */
export async function check(name, body) {
  try {
    const skipped = await body();
    if (typeof skipped === "string") {
      counts.skipped += 1;
      console.log(`skip - ${name}: ${skipped}`);
    } else {
      counts.passed += 1;
      console.log(`ok - ${name}`);
    }
  } catch (error) {
    counts.failed += 1;
    console.log(`FAIL - ${name}\n  ${String(error.stack ?? error).replaceAll("\n", "\n  ")}`);
  }
}

/** Prints "N passed, N failed, N skipped" and exits, with 1 after any failure. */
export function finish() {
  console.log(`${counts.passed} passed, ${counts.failed} failed, ${counts.skipped} skipped`);
  process.exit(counts.failed > 0 ? 1 : 0);
}
