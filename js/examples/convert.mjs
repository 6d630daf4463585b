// Converts a file as `zabs IN OUT` does and names its highest magnitude.
import { readFile, writeFile } from 'node:fs/promises';
import { FloatingPointStop, convert, read } from 'zabs';

const [input, output] = process.argv.slice(2);
const data = await readFile(input);
try {
  await writeFile(output, convert(data));
  const { abscissa, magnitude, text } = read(data);
  let peak = 0;
  for (let i = 1; i < magnitude.length; ++i) if (magnitude[i] > magnitude[peak]) peak = i;
  console.log(`highest: ${magnitude[peak]} at ${abscissa[peak]} ${text[peak]}`);
} catch (error) {
  if (!(error instanceof FloatingPointStop)) throw error;
  await writeFile(output, error.records);  // the records before the stop
  console.error(`${input}:${error.line}: ${error.message}`);
  process.exitCode = error.exitStatus;
}
