// Checks that no function the program calls through a pointer can suspend it.
//
//   node suspend_check.mjs PROGRAM.wat
//
// The page's program is linked with Asyncify told to ignore indirect calls: only the
// functions that reach a sleep through direct calls are instrumented, which keeps the code
// a quarter smaller and quicker to compile at the first call. That holds only while no
// function reached through the table (a function pointer, a virtual function) can sleep: an
// unwind through an indirect call would lose the caller's place. Binaryen's own analysis
// has decided which functions can sleep: they are the instrumented ones, which read the
// Asyncify state. PROGRAM.wat is the program as text (wasm-dis) with its functions' names
// (--profiling-funcs); the check fails, naming them, when a function of the table is one
// of them. (One that sleeps only through a further indirect call has a table function
// below it that sleeps directly, which the check finds.)
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

// The table functions that can suspend the program, from the module's text. Throws when
// the text is not of an asyncified module.
export function suspendingTableFunctions(wat) {
    const bodies = new Map(); // function name -> its text
    const starts = [...wat.matchAll(/^ \(func (\$\S+)/gm)];
    starts.forEach((m, i) => {
        const end = i + 1 < starts.length ? starts[i + 1].index : wat.length;
        bodies.set(m[1], wat.slice(m.index, end));
    });
    // asyncify_start_unwind sets the state first: that global is the state.
    const start = bodies.get('$asyncify_start_unwind');
    const state = start && /\(global\.set (\$\S+)/.exec(start);
    if (!state)
        throw new Error('no asyncify_start_unwind setting the state: not an asyncified module');
    const reads = `(global.get ${state[1]})`;
    const table = [];
    for (const m of wat.matchAll(/^ \(elem [^\n]*/gm)) {
        for (const name of m[0].match(/\$\S+/g) || []) table.push(name.replace(/\)+$/, ''));
    }
    return [...new Set(table)].filter((name) => (bodies.get(name) || '').includes(reads));
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
    const file = process.argv[2];
    if (!file) {
        console.error('usage: node suspend_check.mjs PROGRAM.wat');
        process.exit(2);
    }
    let found;
    try {
        found = suspendingTableFunctions(readFileSync(file, 'utf8'));
    } catch (e) {
        console.error(`${file}: ${e.message}`);
        process.exit(1);
    }
    if (found.length) {
        console.error(
            `${file}: these functions are called through pointers and can suspend the ` +
                'program, which its Asyncify link (ignoring indirect calls) does not allow:',
        );
        for (const name of found) console.error('  ' + name);
        process.exit(1);
    }
}
