// The build's check that no function the page's program calls through a pointer can
// suspend it (platform/web/suspend_check.mjs), on small modules in wasm-dis's text.
import assert from 'node:assert/strict';
import test from 'node:test';
import { suspendingTableFunctions } from '../../platform/web/suspend_check.mjs';

// A module of Asyncify's shape: $state is what asyncify_start_unwind sets first; `sleeper`
// reads it (it is instrumented), `plain` does not; the table holds `table`.
function module(table) {
    return [
        '(module',
        ' (global $global$3 (mut i32) (i32.const 0))',
        ' (global $global$4 (mut i32) (i32.const 0))',
        ' (table $0 3 3 funcref)',
        ` (elem (i32.const 1) ${table.join(' ')})`,
        ' (func $plain (param $0 i32)',
        '  (global.set $global$4 (local.get $0))',
        ' )',
        ' (func $sleeper\\28int\\29',
        '  (if (i32.eq (global.get $global$3) (i32.const 2)) (nop))',
        '  (call $plain (i32.const 0))',
        ' )',
        ' (func $asyncify_start_unwind (param $0 i32)',
        '  (global.set $global$3 (i32.const 1))',
        '  (global.set $global$4 (local.get $0))',
        ' )',
        ')',
    ].join('\n');
}

test('a table function that reads the Asyncify state is found, by name', () => {
    const cases = [
        { table: ['$plain'], found: [] },
        { table: ['$sleeper\\28int\\29'], found: ['$sleeper\\28int\\29'] },
        { table: ['$plain', '$sleeper\\28int\\29', '$plain'], found: ['$sleeper\\28int\\29'] },
        // The last name of the segment ends in the segment's parenthesis.
        { table: ['$plain', '$sleeper\\28int\\29)'], found: ['$sleeper\\28int\\29'] },
    ];
    for (const c of cases)
        assert.deepEqual(suspendingTableFunctions(module(c.table)), c.found, c.table.join(' '));
});

test('a module without a table has nothing to find', () => {
    const text = module([]).replace(/^ \(elem [^\n]*\n/m, '');
    assert.deepEqual(suspendingTableFunctions(text), []);
});

test('a module that is not asyncified is refused', () => {
    const text = module(['$sleeper\\28int\\29']).replace(
        'func $asyncify_start_unwind',
        'func $other',
    );
    assert.throws(() => suspendingTableFunctions(text), /not an asyncified module/);
});
