// Classic scripts for the page, which a page opened from disk (file://) can
// run where it can neither import an ES module nor fetch a file:
//
//   node classic_scripts.mjs program NAME GLUE.js MODULE.wasm OUT.js
//       Emscripten's glue with the WebAssembly module carried inside it. The
//       script registers the program in globalThis.bubblePrograms: `create`,
//       the glue's factory (a fresh instance per call), and `code`, the
//       module's bytes in base64.
//   node classic_scripts.mjs module IN.mjs OUT.js
//       A bundled ES module whose one statement of its own is its closing
//       export: the same code, its exports made globals. The terminal's ES
//       build is the smaller of the two it ships.
import { readFileSync, writeFileSync } from 'node:fs';

const [kind, ...args] = process.argv.slice(2);

// The code runs in a function of its own, so that its top-level names stay
// out of the page's globals.
function scoped(code, closing) {
  return `(() => {\n'use strict';\n${code}\n${closing}\n})();\n`;
}

if (kind === 'program') {
  const [name, glue, module, out] = args;
  const text = readFileSync(glue, 'utf8');
  const factory = /^var (\w+) *=/m.exec(text)?.[1];
  if (!factory) throw new Error(`${glue}: no factory`);
  const code = readFileSync(module).toString('base64');
  writeFileSync(out, scoped(text, `(globalThis.bubblePrograms ??= {})[${JSON.stringify(name)}] = ` +
                                  `{ create: ${factory}, code: '${code}' };`));
} else if (kind === 'module') {
  const [from, out] = args;
  const text = readFileSync(from, 'utf8').replace(/\n\/\/# sourceMappingURL=.*\s*$/, '\n');
  const exported = /export\s*\{([^}]*)\};?\s*$/.exec(text);
  if (!exported || /^\s*(import|export)\b|\bimport\.meta\b/m.test(text.slice(0, exported.index))) {
    throw new Error(`${from}: not a bundle with one closing export`);
  }
  const globals = exported[1].split(',').map((binding) => {
    const [local, as = local] = binding.trim().split(/\s+as\s+/);
    return `globalThis.${as} = ${local};`;
  });
  writeFileSync(out, scoped(text.slice(0, exported.index), globals.join('\n')));
} else {
  throw new Error('usage: classic_scripts.mjs program NAME GLUE MODULE OUT | module IN OUT');
}
