'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const Catalog = require('../src/js/catalog.js');
const Expr = require('../src/js/expr.js');
const { exampleCatalog, prng } = require('./helpers.js');

const cat = exampleCatalog();

test('availability says why an option is out and what to change', async (t) => {
    // [what, selection, step, option, rule, direct, fix hints]
    const cases = [
        [
            'incompatible pair',
            { type: 'S' },
            {},
            'mounting',
            'F',
            'slider-mounting',
            true,
            ['step:type'],
        ],
        [
            'pair with an earlier size',
            { size: '25' },
            {},
            'lead',
            '20',
            'size25-lead20',
            true,
            ['step:size'],
        ],
        [
            'requirement forces a later option',
            {},
            { orientation: 'V' },
            'brake',
            'N',
            'vertical-brake',
            true,
            ['req:orientation'],
        ],
        [
            'requirement blocks it through a later step',
            {},
            { orientation: 'V' },
            'motor',
            'M1',
            'vertical-brake',
            false,
            ['req:orientation'],
        ],
        [
            'numeric range of a size',
            { size: '25' },
            {},
            'stroke',
            '450',
            'stroke-size',
            true,
            ['step:size'],
        ],
        [
            'required stroke',
            {},
            { stroke: 420 },
            'stroke',
            '400',
            'stroke-required',
            true,
            ['req:stroke'],
        ],
        [
            'payload over every later choice',
            {},
            { load: 12, orientation: 'V' },
            'size',
            '25',
            'payload-vertical',
            false,
            ['req:load', 'req:orientation'],
        ],
    ];
    for (const [what, choices, reqs, step, option, rule, direct, fix] of cases) {
        await t.test(what, () => {
            const st = Catalog.optionStatus(cat, { choices, reqs }, step, option);
            assert.equal(st.available, false);
            const reason = st.reasons.find((r) => r.rule && r.rule.id === rule);
            assert.ok(
                reason,
                `expected rule ${rule}, got ${st.reasons.map((r) => (r.rule ? r.rule.id : r.kind))}`,
            );
            assert.equal(reason.direct, direct);
            assert.deepEqual(
                reason.fix.map((f) => f.kind + ':' + f.id),
                fix,
            );
        });
    }
    await t.test('a direct limit reports the value and the bound', () => {
        const st = Catalog.optionStatus(
            cat,
            { choices: { size: '25' }, reqs: {} },
            'stroke',
            '450',
        );
        assert.equal(st.reasons[0].value, 450);
        assert.equal(st.reasons[0].limit, 400);
    });
    await t.test('a discontinued option names its successor', () => {
        const st = Catalog.optionStatus(cat, { choices: {}, reqs: {} }, 'motor', 'S2');
        assert.equal(st.available, false);
        assert.equal(st.reasons[0].kind, 'discontinued');
        assert.equal(st.reasons[0].successor.id, 'M2');
    });
    await t.test('the same options are available when nothing rules them out', () => {
        const sel = { choices: { type: 'R', size: '40' }, reqs: {} };
        for (const o of ['2', '5', '10', '20'])
            assert.equal(Catalog.optionStatus(cat, sel, 'lead', o).available, true, o);
    });
});

test('no step is ever left with nothing to choose', () => {
    const rand = prng(20240611);
    const pick = (list) => list[Math.floor(rand() * list.length)];
    for (let run = 0; run < 60; run++) {
        const reqs = {};
        const wanted = {
            load: pick([undefined, 1, 5, 12, 30, 55, 90]),
            speed: pick([undefined, 50, 200, 400, 600, 900]),
            stroke: pick([undefined, 80, 300, 520, 790]),
            orientation: pick([undefined, 'H', 'V']),
        };
        for (const [k, v] of Object.entries(wanted)) {
            if (v === undefined) continue;
            const next = { ...reqs, [k]: v };
            // Requirements no model meets are refused, as the page does.
            if (Catalog.requirementsFeasible(cat, next).feasible) reqs[k] = v;
        }
        const choices = {};
        for (const step of cat.steps) {
            const open = Catalog.stepStatus(cat, { choices, reqs }, step.id).filter(
                (s) => s.available,
            );
            assert.ok(
                open.length > 0,
                `run ${run}: nothing to choose at ${step.id} with ${JSON.stringify({ choices, reqs })}`,
            );
            for (const s of Catalog.stepStatus(cat, { choices, reqs }, step.id)) {
                if (!s.available)
                    assert.ok(s.reasons.length > 0, `${step.id}.${s.option.id} has no reason`);
            }
            choices[step.id] = pick(open).option.id;
        }
        assert.equal(Catalog.buildCode(cat, choices).complete, true);
        assert.equal(Catalog.revalidate(cat, { choices, reqs }).dropped.length, 0);
    }
});

test('model codes: built from choices and decoded from the catalog examples', async (t) => {
    assert.ok(cat.examples.length >= 3);
    for (const ex of cat.examples) {
        await t.test(ex.code, () => {
            assert.equal(Catalog.buildCode(cat, ex.choices).text, ex.code);
            const decoded = Catalog.decodeCode(cat, ex.code, {});
            assert.deepEqual(decoded.errors, []);
            assert.deepEqual(decoded.choices, ex.choices);
        });
    }
    await t.test('open segments show "?"', () => {
        assert.equal(Catalog.buildCode(cat, {}).text, 'TN?-?-?-?-?-?-?-?');
        assert.equal(
            Catalog.buildCode(cat, { type: 'R', stroke: '300' }).text,
            'TNR-?-?-300-?-?-?-?',
        );
    });
    await t.test('typed in lower case, full-width or with spaces', () => {
        const decoded = Catalog.decodeCode(cat, ' ｔｎｒ－40－10－300－m2－f－b－r3 ', {});
        assert.deepEqual(decoded.errors, []);
        assert.deepEqual(decoded.choices, cat.examples[0].choices);
    });
    await t.test('"?" leaves a segment open', () => {
        const decoded = Catalog.decodeCode(cat, 'TNR-40-?-300-?-F-B-R3', {});
        assert.deepEqual(decoded.errors, []);
        assert.deepEqual(decoded.choices, {
            type: 'R',
            size: '40',
            stroke: '300',
            mounting: 'F',
            brake: 'B',
            cable: 'R3',
        });
    });
});

test('the decoder judges a whole code: one precise message per faulty code', () => {
    const I = require('../src/js/i18n.js');
    // [code, requirements, the one error as kind:step-or-rule, words its message must have]
    const cases = [
        ['XXR-40-10-300-M2-F-B-R3', {}, 'prefix:', 'must start with "TN"'],
        ['TNR-41-10-300-M2-F-B-R3', {}, 'unknown:size', '"41" is not a code'],
        ['TNR-40-10-300-M2-F-B-X9', {}, 'unknown:cable', '"X9"'],
        ['TNS-40-10-300-M2-F-B-R3', {}, 'rule:slider-mounting', 'Not for slider type'],
        ['TNR-40-10-300-S2-F-B-R3', {}, 'discontinued:motor', 'Successor: M2'],
        ['TNR-40-10-300-A0-F-B-R3', {}, 'retired:motor', 'withdrawn in catalog 2.0. Successor: A1'],
        [
            'TNR-25-20-300-M2-A-N-0',
            {},
            'rule:size25-lead20',
            'Lead 20 is no longer offered on size 25.',
        ],
        ['TNR-4010-300-M2-F-B-R3', {}, 'joined:size', '40-10'],
        ['TNR40-10-300-M2-F-B-R3', {}, 'joined:type', 'R-40'],
        ['TNR-40-10-300-M2-F', {}, 'missing:brake', 'Brake, Cable'],
        ['TNR-40-10-300-M2-F-B-R3-Z', {}, 'extra:', '"-Z"'],
        ['TNR-40-10-300-M2-F-B-R3X', {}, 'unknown:cable', '"R3X"'],
        ['TNR-40-10-300-M2-F-N-R3', { orientation: 'V' }, 'rule:vertical-brake', 'needs a brake'],
        [
            'TNR-40-10-650-M2-A-N-0',
            { speed: 396 },
            'rule:speed-permitted',
            'Speed 396 mm/s exceeds the permitted speed 395 mm/s',
        ],
        // One over-speed is one message: the limit it exceeds most (the screw's 395 mm/s
        // rather than the motor's 400 or the DN limit's 666.7).
        [
            'TNR-40-10-650-M2-A-N-0',
            { speed: 1000 },
            'rule:speed-permitted',
            'Speed 1,000 mm/s exceeds the permitted speed 395 mm/s',
        ],
        ['TNR--40-10-300-M2-F-B-R3', {}, 'doubled:size', 'One "-" too many before Size'],
        ['TN-R-40-10-300-M2-F-B-R3', {}, 'stray:type', 'No "-" belongs before Type'],
        [
            'TNR-40-10-325-M2-F-B-R3',
            {},
            'unknown:stroke',
            '"325" is not a code of this step: 50 to 800 mm in steps of 50',
        ],
        ['TNR-40-10-0300-M2-F-B-R3', {}, 'unknown:stroke', '50 to 800 mm in steps of 50'],
        ['TNR-40-10-300.0-M2-F-B-R3', {}, 'unknown:stroke', '50 to 800 mm in steps of 50'],
        ['TNR-25-?-450-?-A-N-0', {}, 'rule:stroke-size', 'strokes up to 400 mm'],
        ['TNR-25-?-?-A2-?-?-?', {}, 'rule:motor-size-small', 'does not fit size 25'],
        ['TNR-63-2-?-?-?-?-?', {}, 'rule:size63-lead2', 'not made with lead 2'],
        [
            'TNR-25-?-?-?-?-?-?',
            { load: 20, orientation: 'V' },
            'conflict:',
            'Load too heavy for vertical use',
        ],
    ];
    for (const [code, reqs, expected, words] of cases) {
        const { errors } = Catalog.decodeCode(cat, code, reqs);
        assert.deepEqual(
            errors.map((e) => e.kind + ':' + (e.rule ? e.rule.id : e.step || '')),
            [expected],
            code,
        );
        const message = I.codeErrorText(cat, errors[0], 'en');
        assert.ok(message.includes(words), `${code}: "${message}" lacks "${words}"`);
        assert.doesNotMatch(
            I.codeErrorText(cat, errors[0], 'ja'),
            /\{\w+\}/,
            'no placeholder left',
        );
    }
    // Two faults of their own give two messages, each once.
    const two = Catalog.decodeCode(cat, 'TNR-25-20-450-M2-A-N-0', {}).errors;
    assert.deepEqual(
        two.map((e) => e.rule.id),
        ['size25-lead20', 'stroke-size'],
    );
    // A withdrawn or discontinued segment hides no other fault, and each of them is named.
    const kinds = (code) =>
        Catalog.decodeCode(cat, code, {}).errors.map(
            (e) => e.kind + ':' + (e.rule ? e.rule.id : e.step),
        );
    assert.deepEqual(kinds('TNG-25-20-450-A2-T-B-10'), [
        'discontinued:cable',
        'rule:guided-trunnion',
        'rule:size25-trunnion',
        'rule:size25-lead20',
        'rule:motor-size-small',
        'rule:stroke-size',
    ]);
    assert.deepEqual(kinds('TNR-40-10-300-S2-F-B-10'), [
        'discontinued:motor',
        'discontinued:cable',
    ]);
    assert.deepEqual(kinds('TNR-40-10-300-A0-F-B-10'), ['retired:motor', 'discontinued:cable']);
    // Typed with spaces for separators, or with spaces around them.
    for (const typed of ['TNR 40 10 300 M2 F B R3', 'TN R - 40 - 10 - 300 - M2 - F - B - R3']) {
        assert.deepEqual(
            Catalog.decodeCode(cat, typed, {}).choices,
            cat.examples[0].choices,
            typed,
        );
    }
});

test('a code that conflicts only with requirements can be applied with them cleared', () => {
    const { Session } = require('../src/js/session.js');
    const s = new Session(cat);
    s.setRequirement('orientation', 'V');
    s.setRequirement('load', '5');
    const decoded = Catalog.decodeCode(cat, 'TNR-40-10-300-M2-F-N-R3', s.sel.reqs);
    assert.deepEqual(decoded.clearable, ['orientation']);
    assert.equal(s.applyCode('TNR-40-10-300-M2-F-N-R3').ok, false);
    const res = s.applyCodeClearing('TNR-40-10-300-M2-F-N-R3');
    assert.deepEqual(res.cleared, ['orientation']);
    assert.deepEqual(s.sel.reqs, { load: 5 });
    assert.equal(Catalog.buildCode(cat, s.sel.choices).text, 'TNR-40-10-300-M2-F-N-R3');
    // A fault of the code itself is never cleared away.
    assert.deepEqual(Catalog.decodeCode(cat, 'TNS-40-10-300-M2-F-B-R3', s.sel.reqs).clearable, []);
    // Only what has to go: for a moment fault the offset, not the load, orientation or acceleration.
    // 5 · 9.807 · 0.5 = 24.5 N·m on size 25's 6 N·m; without the offset there is none.
    const moment = Catalog.decodeCode(cat, 'TNS-25-10-100-A1-A-N-0', {
        load: 5,
        orientation: 'H',
        accel: 1,
        speed: 100,
        overhang: 500,
    });
    assert.deepEqual(
        moment.errors.map((e) => e.rule.id),
        ['slider-ma'],
    );
    assert.deepEqual(moment.clearable, ['overhang']);
    // Checking shows the margins of a complete code without applying it.
    s.undo();
    const check = s.checkCode('TNR-63-10-400-A2-A-B-0');
    assert.equal(s.sel.choices.size, undefined);
    assert.deepEqual(check.decoded.errors, []);
    assert.ok(check.margins.some((m) => m.rule.id === 'payload-vertical' && m.limit === 30));
});

test('permitted speed at a stroke: critical speed and motor limit meet at the right stroke', () => {
    const speed = (stroke, motor = 'M2') =>
        Catalog.derivedValues(cat, {
            choices: { type: 'R', size: '40', lead: '10', stroke, motor },
            reqs: {},
        }).permittedSpeed;
    // Up to about 647 mm the motor's 2400 r/min limits: 2400 * 10 / 60 = 400 mm/s.
    assert.equal(speed('50'), 400);
    assert.equal(speed('600'), 400);
    // Beyond it the screw's critical speed takes over and falls with the stroke.
    assert.equal(speed('650'), 395);
    assert.equal(speed('700'), 345);
    // A faster motor does not help where the screw limits.
    assert.equal(speed('700', 'A1'), 345);
    assert.equal(speed('600', 'A1'), 455);
    // Without a motor there is no value yet.
    assert.equal(
        Catalog.derivedValues(cat, { choices: { size: '40', lead: '10', stroke: '600' }, reqs: {} })
            .permittedSpeed,
        null,
    );

    // The speed requirement is checked against it, equal being allowed.
    const errorsAt = (code, v) => Catalog.decodeCode(cat, code, { speed: v }).errors;
    assert.deepEqual(errorsAt('TNR-40-10-650-M2-A-N-0', 395), []);
    assert.deepEqual(errorsAt('TNR-40-10-600-M2-A-N-0', 400), []);
    // One step further: the permitted speed with its figures.
    const over = errorsAt('TNR-40-10-600-M2-A-N-0', 401);
    assert.deepEqual(
        over.map((e) => [e.rule.id, e.value, e.limit, e.reqs]),
        [['motor-speed', 401, 400, ['speed']]],
    );
    // Where the screw limits, the stroke itself is ruled out, whatever the motor.
    const st = Catalog.optionStatus(
        cat,
        { choices: { type: 'R', size: '40', lead: '10' }, reqs: { speed: 396 } },
        'stroke',
        '650',
    );
    assert.deepEqual(
        st.reasons.map((r) => [r.rule.id, r.direct, r.value, r.limit]),
        [['speed-permitted', true, 396, 395]],
    );
});

test('requirements no model can meet are recognised, with the rules to blame', () => {
    assert.equal(Catalog.requirementsFeasible(cat, { load: 60, orientation: 'V' }).feasible, true);
    const res = Catalog.requirementsFeasible(cat, { load: 61, orientation: 'V' });
    assert.equal(res.feasible, false);
    assert.ok(res.reasons.some((r) => r.rule && r.rule.id === 'payload-vertical'));
});

test('parts list follows the choices', () => {
    const parts = Catalog.partsList(cat, cat.examples[0].choices);
    assert.deepEqual(
        parts.map((p) => [p.part, p.qty]),
        [
            ['TNR-40-10-300-M2-F-B-R3', 1],
            ['TN-DRV-P', 1],
            ['TN-FL40', 1],
            ['TN-BRK-PS', 1],
            ['TN-CBL-R3', 1],
        ],
    );
});

test('expressions: precedence, functions and refusal of anything else', () => {
    const ev = (s, vars = {}) => Expr.compile(s).evaluate((n) => vars[n]);
    assert.equal(ev('1 + 2 * 3 ^ 2'), 19);
    assert.equal(ev('-2 ^ 2'), -4);
    assert.equal(ev('2 ^ 3 ^ 2'), 512);
    assert.equal(ev('floor(min(a.b, 7) / 2)', { 'a.b': 9 }), 3);
    assert.deepEqual(Expr.compile('x.y + z').refs, ['x.y', 'z']);
    for (const bad of ['', '1 +', 'alert(1)', 'a; b', 'a[0]', '"s"', 'min()', '(1']) {
        assert.throws(() => Expr.compile(bad), Expr.ExprError, bad);
    }
});
