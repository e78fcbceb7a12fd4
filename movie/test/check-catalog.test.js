'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawnSync } = require('child_process');
const { checkCatalog, costlyRules } = require('../tools/check-catalog.js');
const { grownDistinct } = require('../bench/engine-bench.js');
const { rawCatalog, CATALOG_FILE } = require('./helpers.js');

const SCRIPT = path.join(__dirname, '..', 'tools', 'check-catalog.js');
const step = (c, id) => c.steps.find((s) => s.id === id);
const option = (c, s, id) => step(c, s).options.find((o) => o.id === id);
const text = { en: 'x', ja: 'x' };

test('the example catalog passes the check', () => {
    assert.deepEqual(checkCatalog(rawCatalog()).errors, []);
});

test('each kind of catalog fault is reported', async (t) => {
    // [fault, change to the example, expected text in an error]
    const cases = [
        [
            'unknown successor',
            (c) => (option(c, 'motor', 'S2').discontinued.successor = 'M9'),
            'unknown successor "M9"',
        ],
        ['duplicate code', (c) => (option(c, 'cable', 'R5').code = 'r3'), 'duplicate code "r3"'],
        [
            'duplicate option id',
            (c) => step(c, 'brake').options.push({ id: 'B', code: 'Z', label: text }),
            'duplicate id "B"',
        ],
        [
            'unknown option in a rule',
            (c) => (c.rules[0].match.type = ['X']),
            'unknown option "type.X"',
        ],
        [
            'unknown step in a rule',
            (c) => (c.rules[0].match.colour = ['red']),
            'unknown step "colour"',
        ],
        [
            'unknown requirement value',
            (c) => (c.rules.find((r) => r.id === 'vertical-brake').when['req.orientation'] = ['D']),
            'unknown value "D"',
        ],
        [
            'missing translation',
            (c) => delete option(c, 'type', 'S').label.ja,
            'type.S: translation "ja" missing',
        ],
        [
            'missing rule text',
            (c) => delete c.rules[1].reason,
            'rule guided-trunnion reason: text missing',
        ],
        [
            'unknown attribute in an expression',
            (c) => (c.derived[0].expr = 'size.nothing * 2'),
            'attribute "nothing"',
        ],
        [
            'malformed expression',
            (c) => (c.derived.find((d) => d.id === 'permittedSpeed').expr = 'min(stroke,'),
            'derived "permittedSpeed"',
        ],
        [
            'unreachable option',
            (c) =>
                c.rules.push({
                    id: 'no-g',
                    kind: 'exclude',
                    match: { type: ['G'], size: ['25', '32', '40', '63'] },
                    title: text,
                    reason: text,
                }),
            'type.G: unreachable',
        ],
        [
            'example that decodes differently',
            (c) => (c.examples[0].choices.cable = 'R5'),
            'cable decodes to R3, expected R5',
        ],
        [
            'retired id that is still offered',
            (c) => c.retired.push({ step: 'motor', id: 'M1', since: '2.0', label: text }),
            'still an option',
        ],
        [
            'document that is not https',
            (c) => c.documents.push({ id: 'manual', url: 'http://x.example/a.pdf', label: text }),
            'plain https address',
        ],
        [
            'derived value with no finite number for some combination',
            (c) =>
                c.derived.push({
                    id: 'perTurn',
                    unit: 'mm',
                    label: text,
                    expr: 'stroke / (lead.mm - 2)',
                }),
            'derived perTurn: not a finite number (Infinity) for lead=2 stroke=50',
        ],
        [
            'derived value that needs a requirement at its bound',
            (c) =>
                c.derived.push({
                    id: 'reserve',
                    unit: 'kg',
                    label: text,
                    expr: 'size.loadMaxH / (req.load - 0.1)',
                }),
            'derived reserve: not a finite number (Infinity) for size=25 req.load=0.1',
        ],
        [
            'unknown placeholder in a reason',
            (c) =>
                (c.rules.find((r) => r.id === 'payload-horizontal').reason.en =
                    'Load {value} exceeds {maximum}.'),
            'rule payload-horizontal reason (en): unknown placeholder {maximum} (known: {value} {max})',
        ],
        [
            'placeholder in a text that takes none',
            (c) => (option(c, 'size', '25').label.ja = 'サイズ {size}'),
            'size.25 (ja): unknown placeholder {size} (this text takes none)',
        ],
        [
            'unknown placeholder in a part number',
            (c) => (option(c, 'mounting', 'F').parts[0].part = 'TN-FL{sise}'),
            'mounting.F parts[0] part: unknown placeholder {sise}',
        ],
        [
            'limit that compares different units',
            (c) => (c.rules.find((r) => r.id === 'speed-permitted').max = 'derived.loadH'),
            'rule speed-permitted: compares values of different units: value "derived.topSpeed" in mm/s, max "derived.loadH" in kg',
        ],
        [
            'limit whose unit is not that of its values',
            (c) => (c.rules.find((r) => r.id === 'payload-horizontal').unit = 'g'),
            'rule payload-horizontal: its unit is g, but it compares values in kg',
        ],
        [
            'limit side that mixes units',
            (c) => (c.rules.find((r) => r.id === 'stroke-required').max = 'stroke + req.load'),
            'rule stroke-required: max "stroke + req.load" mixes the units mm, kg',
        ],
        [
            'limit figure without a translation',
            (c) => delete c.rules.find((r) => r.id === 'motor-torque').figure.ja,
            'rule motor-torque figure: translation "ja" missing',
        ],
        [
            'retired option with an unknown successor',
            (c) => (c.retired[0].successor = 'A9'),
            'successor "A9" of the retired "motor.A0"',
        ],
        [
            'sizing that names no limit',
            (c) => c.sizing.recommend.push('slider-mounting'),
            '"slider-mounting" is not a limit rule',
        ],
    ];
    for (const [what, change, expected] of cases) {
        await t.test(what, () => {
            const c = rawCatalog();
            change(c);
            const { errors } = checkCatalog(c);
            assert.ok(
                errors.some((e) => e.includes(expected)),
                `expected "${expected}" in:\n${errors.join('\n')}`,
            );
        });
    }
});

test('the command line exits 0 for a good catalog and 1 for a bad one', () => {
    const good = spawnSync(process.execPath, [SCRIPT, CATALOG_FILE], { encoding: 'utf8' });
    assert.equal(good.status, 0, good.stderr);
    assert.match(
        good.stdout,
        /slowest action \d+\.\d ms of processor time \((requirement|show|choice|comparison), \d+\.\d ms elapsed\)/,
    );
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'catalog-'));
    try {
        const bad = rawCatalog();
        delete bad.steps[0].label.en;
        const file = path.join(dir, 'bad.json');
        fs.writeFileSync(file, JSON.stringify(bad));
        const res = spawnSync(process.execPath, [SCRIPT, file], { encoding: 'utf8' });
        assert.equal(res.status, 1);
        assert.match(res.stderr, /translation "en" missing/);
        fs.writeFileSync(file, '{ not json');
        assert.equal(spawnSync(process.execPath, [SCRIPT, file]).status, 1);
    } finally {
        fs.rmSync(dir, { recursive: true, force: true });
    }
});

test('a large series is checked, not refused, and the rules that make it slow are named with their figures', () => {
    // Every size, lead, motor and type seven times over, each copy its own figures.
    const big = grownDistinct(rawCatalog(), 7);
    const { errors, notes } = checkCatalog(big);
    assert.deepEqual(errors, []);
    assert.ok(
        notes.includes(
            'derived loadH: 307328 combinations of what it reads; one in 2 of them was tried',
        ),
        notes.join('\n'),
    );
    // The motor torque reads every step the axis's physics depends on: type (21 classes of friction),
    // size, lead, stroke (the screw's inertia) and motor.
    const costly = costlyRules(big);
    assert.equal(
        costly[0],
        'costly rule motor-torque: 21 type x 28 size x 28 lead x 16 stroke x 35 motor = 9,219,840 combinations for each set of requirements it reads',
    );
    // The horizontal payload reads type (14 classes: R and G copies share their payload factors), size, lead and motor.
    assert.ok(
        costly.includes(
            'costly rule payload-horizontal: 14 type x 28 size x 28 lead x 35 motor = 384,160 combinations for each set of requirements it reads',
        ),
        costly.join('\n'),
    );
    assert.deepEqual(costlyRules(rawCatalog()), [], 'the example has none');
});

test('a stroke in 1 mm steps is a range like any other', () => {
    const fine = rawCatalog();
    step(fine, 'stroke').step = 1;
    assert.deepEqual(checkCatalog(fine).errors, []);
    const Catalog = require('../src/js/catalog.js');
    const cat = Catalog.prepare(fine);
    assert.equal(cat.stepById.get('stroke').options.length, 751);
    // Size 25 goes to 400 mm.
    assert.equal(
        Catalog.optionStatus(cat, { choices: { size: '25' }, reqs: {} }, 'stroke', '400').available,
        true,
    );
    assert.equal(
        Catalog.optionStatus(cat, { choices: { size: '25' }, reqs: {} }, 'stroke', '401').reasons[0]
            .rule.id,
        'stroke-size',
    );
});
