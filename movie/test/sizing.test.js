'use strict';
// Sizing by hand: the catalog's formulas worked through for one application and
// compared with what the page offers.
const test = require('node:test');
const assert = require('node:assert/strict');
const Catalog = require('../src/js/catalog.js');
const { exampleCatalog } = require('./helpers.js');

const cat = exampleCatalog();

// 20 kg moved vertically at 300 mm/s over 400 mm, accelerating at 2 m/s².
const REQS = { load: 20, speed: 300, stroke: 400, orientation: 'V', accel: 2 };

// Worked by hand for size 63, lead 10 (the only size and lead that pass), stroke 400:
//   motor speed        n = 300 · 60 / 10                                   = 1800 r/min
//   torque per newton  0.01 / (2π · 0.9)                                   = 1.768388e-3 N·m/N
//   screw inertia      π · 7850 · 0.5 · 0.016⁴ / 32                        = 2.52534e-5 kg·m²
//   peak torque        236.14 · 1.768388e-3 + 0.04 + (2.52534e-5 + 1e-5 + J_rotor) · 2π · 2 / 0.01
//                      M2 (J_rotor 2.8e-5): 0.537074 N·m against 0.44 / 1.5   -> 183.1 %
//                      A2 (J_rotor 1.8e-5): 0.524507 N·m against 1.9          -> 27.6 %
//   vertical payload   min(60, 20 · 10 / 10 · thrust class)                 = 20 kg (M2), 30 kg (A2)
//   motor top speed    2400 · 10 / 60 = 400 mm/s (M2), 3000 · 10 / 60 = 500 mm/s (A2)
//   DN                 16.75 · 1800                                        = 30 150 -> 60.3 %
//   mean load (out and back, 22.5 / 355 / 22.5 mm)                         = 197.0535 N
//   life L10           floor((8600 / (1.2 · 197.0535))³ · 10)               = 481 060 km
const HAND = [
    // [motor, payload-vertical %, motor-speed %, motor-torque %, dn-limit %, warned]
    ['M2', 100, 75, 183.1, 60.3, ['payload-vertical', 'motor-torque']],
    ['A2', 66.7, 60, 27.6, 60.3, []],
];

test('sizing by hand: which sizes, leads and motors pass, and their utilisation', async (t) => {
    await t.test('only size 63 with lead 10 and motor A2 pass', () => {
        const passing = [];
        for (const size of cat.stepById.get('size').active) {
            for (const lead of cat.stepById.get('lead').active) {
                for (const motor of cat.stepById.get('motor').active) {
                    const choices = { type: 'R', size: size.id, lead: lead.id, motor: motor.id };
                    if (Catalog.solvable(cat, choices, REQS))
                        passing.push(`${size.id}/${lead.id}/${motor.id}`);
                }
            }
        }
        assert.deepEqual(passing, ['63/10/A2']);
    });
    for (const [motor, payload, speed, torque, dn, warned] of HAND) {
        await t.test(`utilisation with ${motor}`, () => {
            const sel = {
                choices: { type: 'R', size: '63', lead: '10', stroke: '400', motor },
                reqs: REQS,
            };
            const pct = Object.fromEntries(
                Catalog.margins(cat, sel).map((m) => [m.rule.id, Math.round(m.pct * 10) / 10]),
            );
            assert.deepEqual(
                {
                    payload: pct['payload-vertical'],
                    speed: pct['motor-speed'],
                    torque: pct['motor-torque'],
                    dn: pct['dn-limit'],
                },
                { payload, speed, torque, dn },
            );
            assert.deepEqual(
                Catalog.margins(cat, sel)
                    .filter((m) => m.warn)
                    .map((m) => m.rule.id),
                warned,
            );
        });
    }
    await t.test('torque, life and DN as derived values', () => {
        const d = Catalog.derivedValues(cat, {
            choices: { type: 'R', size: '63', lead: '10', stroke: '400', motor: 'M2' },
            reqs: REQS,
        });
        assert.equal(d.thrustNeeded.toFixed(2), '236.14');
        assert.equal(d.peakTorque.toFixed(6), '0.537074');
        assert.equal(d.motorSpeed, 1800);
        assert.equal(d.dn, 30150);
        assert.equal(d.lifeKm, 481060);
    });
    await t.test('a required life beyond the screw life rules the size out', () => {
        const sel = {
            choices: { type: 'R', size: '63', lead: '10', stroke: '400' },
            reqs: { ...REQS, life: 481061 },
        };
        const st = Catalog.optionStatus(cat, sel, 'motor', 'A2');
        assert.equal(st.available, false);
        assert.equal(st.reasons[0].rule.id, 'screw-life');
        assert.equal(st.reasons[0].limit, 481060);
        assert.equal(
            Catalog.optionStatus(cat, { ...sel, reqs: { ...REQS, life: 481060 } }, 'motor', 'A2')
                .available,
            true,
        );
    });
});

test('raising the acceleration lowers the payload at speed', () => {
    const payload = (accel) =>
        Catalog.derivedValues(cat, {
            choices: { type: 'R', size: '63', lead: '10', stroke: '400', motor: 'A2' },
            reqs: { ...REQS, accel },
        }).payloadDynamic;
    // floor((1.9 − 0.04 − 5.32534e-5 · 2π · a / 0.01) / 1.768388e-3) N / (a + 9.807), rounded down
    // to 0.5 kg: a = 1 gives 1032 / 10.807 = 95.49.
    assert.deepEqual([1, 2, 5, 10].map(payload), [95, 85.5, 64.5, 43.5]);
});

test('the slider moments count only for the slider type, with the load offset', () => {
    const reqs = { load: 10, orientation: 'H', accel: 3, overhang: 130 };
    // Ma = 10 · 9.807 · 130 / 1000 = 12.749 N·m: over size 32's 12 N·m, within size 40's 25.
    const slider = (size) =>
        Catalog.optionStatus(cat, { choices: { type: 'S' }, reqs }, 'size', size);
    assert.equal(slider('32').available, false);
    assert.equal(slider('32').reasons[0].rule.id, 'slider-ma');
    assert.equal(slider('32').reasons[0].value.toFixed(3), '12.749');
    assert.equal(slider('40').available, true);
    assert.equal(
        Catalog.optionStatus(cat, { choices: { type: 'R' }, reqs }, 'size', '32').available,
        true,
    );
});

test('what would pass: best completions, the most a requirement can be, the recommendation and the ranking', async (t) => {
    await t.test(
        'size 40 for 20 kg vertical at 300 mm/s: either payload or speed gives way',
        () => {
            const sel = { choices: { type: 'R' }, reqs: REQS };
            const st = Catalog.optionStatus(cat, sel, 'size', '40');
            const later = st.reasons.filter((r) => r.rule && !r.direct).map((r) => r.rule);
            const best = Catalog.bestCompletions(cat, sel, 'size', '40', later);
            const summary = best.map((b) => [
                b.rule.id,
                b.limit,
                b.through.map((x) => `${x.step} ${x.option}`).join(', '),
            ]);
            // Lead 10 with the 200 W servo: min(30, 10 · 10/10 · 1.5) = 15 kg vertical at 500 mm/s.
            // Lead 5 (20 kg needs 10 · 10/5 · 1.0 = 20): the servo's 3000 r/min give 3000 · 5 / 60 = 250 mm/s.
            // The top speed reached depends on the stroke when no move is given, so it is named.
            assert.deepEqual(summary, [
                ['payload-vertical', 15, 'lead 10, motor A2'],
                ['motor-speed', 250, 'lead 5, stroke 400, motor A2'],
            ]);
        },
    );
    await t.test(
        'size 25: only giving way on both payloads would do, so their figures come together',
        () => {
            const sel = { choices: { type: 'R' }, reqs: REQS };
            const later = Catalog.optionStatus(cat, sel, 'size', '25').reasons.map((r) => r.rule);
            // The completion that exceeds them least is lead 5 with the stepper M2: vertical payload
            // min(8, 2.5 · 10/5 · 1.0) = 5 kg, top speed 2400 · 5 / 60 = 200 mm/s, and at 3600 r/min,
            // beyond its curve, 0.1 / 1.5 N·m of torque.
            const best = Catalog.bestCompletions(cat, sel, 'size', '25', later);
            assert.deepEqual(
                best.map((b) => [
                    b.rule.id,
                    Math.round(b.limit * 1e4) / 1e4,
                    b.together,
                    b.through.map((x) => x.option).join(' '),
                ]),
                [
                    ['payload-vertical', 5, true, '5 M2'],
                    ['motor-speed', 200, true, '5 400 M2'],
                    ['motor-torque', 0.0667, true, '5 400 M2'],
                ],
            );
        },
    );
    await t.test(
        'a refused load states the most any model carries under the other requirements',
        () => {
            // Vertical: size 63's 60 kg; horizontal: size 63's 150 kg.
            assert.deepEqual(Catalog.requirementBound(cat, { orientation: 'V' }, 'load', {}), {
                kind: 'max',
                value: 60,
            });
            assert.deepEqual(Catalog.requirementBound(cat, { orientation: 'H' }, 'load', {}), {
                kind: 'max',
                value: 150,
            });
            // 20 kg vertical: size 63 lead 10 with A2, where the screw's DN limit comes first:
            // 50 000 / 16.75 r/min · 10 / 60 = 497.5124 mm/s, cut at the third decimal.
            assert.deepEqual(
                Catalog.requirementBound(cat, { load: 20, orientation: 'V' }, 'speed', {}),
                { kind: 'max', value: 497.512 },
            );
        },
    );
    await t.test(
        'the recommended option is the one whose best completion keeps the largest margin',
        () => {
            const sel = {
                choices: { type: 'R', size: '63', lead: '10', stroke: '400' },
                reqs: REQS,
            };
            const rec = Catalog.recommendation(cat, sel, 'motor');
            assert.equal(rec.option.id, 'A2');
            assert.equal(Math.round(rec.pct * 10) / 10, 66.7);
            assert.equal(
                Catalog.recommendation(cat, { choices: { type: 'R' }, reqs: REQS }, 'size').option
                    .id,
                '63',
            );
            assert.equal(
                Catalog.recommendation(cat, { choices: {}, reqs: {} }, 'size'),
                null,
                'no requirement, nothing to rank',
            );
            const view = Catalog.stepView(cat, sel, 'motor');
            assert.equal(view.recommended, 'A2');
        },
    );
    await t.test('candidates that pass, ranked by their worst counted utilisation', () => {
        const list = Catalog.candidates(cat, { choices: { type: 'R' }, reqs: REQS }, 10);
        assert.deepEqual(
            list.map((c) => [c.code, Math.round(c.pct * 10) / 10]),
            [['TNR-63-10-400-A2-A-B-0', 66.7]],
        );
    });
});

test('the speed-thrust curve of the chosen motor and lead, with the operating point and its margin', () => {
    const c = Catalog.curvePoints(
        cat,
        { choices: { type: 'R', size: '63', lead: '10', stroke: '400', motor: 'M2' }, reqs: REQS },
        8,
    );
    // M2 at lead 10 tops out at 2400 · 10 / 60 = 400 mm/s, below the critical speed (1085) and
    // the DN limit (497.5). Thrust: (T(n) / 1.5 − 0.04 − 6.32534e-5 · 2π · 2 / 0.01) / 1.768388e-3,
    // rounded down: T(0) = 1.2 gives 384 N, T(1800) = 0.44 gives 98 N, T(2400) = 0.25 gives 26 N.
    assert.equal(c.xMax, 400);
    assert.deepEqual(
        c.points.filter((p) => [0, 300, 400].includes(p[0])),
        [
            [0, 384],
            [300, 98],
            [400, 26],
        ],
    );
    assert.deepEqual(c.through, [
        { step: 'size', option: '63' },
        { step: 'lead', option: '10' },
        { step: 'stroke', option: '400' },
        { step: 'motor', option: 'M2' },
    ]);
    assert.equal(c.recommended, false);
    assert.equal(c.point.x, 300);
    assert.equal(c.point.available, 98);
    assert.equal(c.point.margin.toFixed(2), '-138.14');
    // Without a motor and lead the best candidate's are drawn; without the load no point.
    const open = Catalog.curvePoints(cat, { choices: { type: 'R' }, reqs: { speed: 300 } }, 8);
    assert.equal(open.recommended, true);
    assert.equal(open.point, null);
});

test("the comparison lists every passing candidate, best first, and keeps the user's own choices", async (t) => {
    const reqs = { load: 2, orientation: 'H', speed: 200, accel: 1 };
    // Independently: every size, lead and motor that some completion passes with.
    const passing = (fixed) => {
        const out = [];
        for (const size of cat.stepById.get('size').active)
            for (const lead of cat.stepById.get('lead').active)
                for (const motor of cat.stepById.get('motor').active) {
                    const choices = { ...fixed, size: size.id, lead: lead.id, motor: motor.id };
                    if (
                        Object.entries(fixed).every(([k, v]) => choices[k] === v) &&
                        Catalog.solvable(cat, choices, reqs)
                    )
                        out.push(`${size.id}-${lead.id}-${motor.id}`);
                }
        return out.sort();
    };
    const listed = (choices) => Catalog.candidates(cat, { choices, reqs }).map((c) => c.choices);
    for (const [what, choices] of [
        ['nothing chosen', { type: 'R' }],
        ['size chosen', { type: 'R', size: '40' }],
        ['size and motor chosen', { type: 'S', size: '32', motor: 'A1' }],
    ]) {
        await t.test(what, () => {
            const list = listed(choices);
            const expected = passing(choices);
            assert.deepEqual(list.map((c) => `${c.size}-${c.lead}-${c.motor}`).sort(), expected);
            for (const c of list)
                for (const [k, v] of Object.entries(choices)) assert.equal(c[k], v, k);
            const pcts = Catalog.candidates(cat, { choices, reqs }).map((c) => c.pct);
            assert.deepEqual(
                pcts,
                pcts.slice().sort((a, b) => a - b),
                'best first',
            );
        });
    }
    assert.ok(listed({ type: 'R' }).length > 10, 'more than a page: nothing is cut');
});
