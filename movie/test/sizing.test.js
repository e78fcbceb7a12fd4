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

// Worked by hand for size 63, lead 10 (the only size and lead that pass):
//   thrust needed      F = 20 · (2 + 9.807)                        = 236.14 N
//   motor speed        n = 300 · 60 / 10                           = 1800 r/min
//   M2 torque at 1800  0.8 + (0.35 − 0.8) · 0.8                    = 0.44 N·m
//   M2 thrust          floor(2π · 0.9 · 0.44 · 1000 / 10)          = 248 N   -> 95.2 %
//   A2 thrust          floor(2π · 0.9 · 1.9 · 1000 / 10)           = 1074 N  -> 22.0 %
//   vertical payload   min(60, 20 · 10 / 10 · thrust class)        = 20 kg (M2), 30 kg (A2)
//   permitted speed    min(n_max, 0.8·15.1·13.5e7/500²) · 10 / 60  = 400 mm/s (M2), 500 mm/s (A2)
//   DN                 16 · 1800                                   = 28 800 -> 57.6 %
//   mean load          20 · (¼·11.807³ + ½·9.807³ + ¼·7.807³)^(1/3) = 200.137 N
//   life L10           (8600 / (1.2 · 200.137))³ · 10              = 459 167 km
const HAND = [
    // [motor, payload-vertical %, speed-permitted %, thrust %, dn-limit %]
    ['M2', 100, 75, 95.2, 57.6],
    ['A2', 66.7, 60, 22.0, 57.6],
];

test('sizing by hand: which sizes, leads and motors pass, and their utilisation', async (t) => {
    await t.test('only size 63 with lead 10 and motor M2 or A2 pass', () => {
        const passing = [];
        for (const size of cat.stepById.get('size').active) {
            for (const lead of cat.stepById.get('lead').active) {
                for (const motor of cat.stepById.get('motor').active) {
                    const choices = { type: 'R', size: size.id, lead: lead.id, motor: motor.id };
                    if (Catalog.solvable(cat, choices, REQS)) passing.push(`${size.id}/${lead.id}/${motor.id}`);
                }
            }
        }
        assert.deepEqual(passing, ['63/10/M2', '63/10/A2']);
    });
    for (const [motor, payload, speed, thrust, dn] of HAND) {
        await t.test(`utilisation with ${motor}`, () => {
            const sel = { choices: { type: 'R', size: '63', lead: '10', stroke: '400', motor }, reqs: REQS };
            const pct = Object.fromEntries(Catalog.margins(cat, sel).map((m) => [m.rule.id, Math.round(m.pct * 10) / 10]));
            assert.deepEqual(
                { payload: pct['payload-vertical'], speed: pct['speed-permitted'], thrust: pct.thrust, dn: pct['dn-limit'] },
                { payload, speed, thrust, dn }
            );
            const warned = Catalog.margins(cat, sel).filter((m) => m.warn).map((m) => m.rule.id);
            assert.deepEqual(warned, motor === 'M2' ? ['payload-vertical', 'thrust'] : []);
        });
    }
    await t.test('thrust, life and DN as derived values', () => {
        const d = Catalog.derivedValues(cat, { choices: { type: 'R', size: '63', lead: '10', stroke: '400', motor: 'M2' }, reqs: REQS });
        assert.equal(d.thrustNeeded.toFixed(2), '236.14');
        assert.equal(d.thrustAvailable, 248);
        assert.equal(d.motorSpeed, 1800);
        assert.equal(d.dn, 28800);
        assert.equal(d.lifeKm, 459167);
    });
    await t.test('a required life beyond the screw life rules the size out', () => {
        const sel = { choices: { type: 'R', size: '63', lead: '10', stroke: '400' }, reqs: { ...REQS, life: 459168 } };
        const st = Catalog.optionStatus(cat, sel, 'motor', 'A2');
        assert.equal(st.available, false);
        assert.equal(st.reasons[0].rule.id, 'screw-life');
        assert.equal(st.reasons[0].limit, 459167);
        assert.equal(Catalog.optionStatus(cat, { ...sel, reqs: { ...REQS, life: 459167 } }, 'motor', 'A2').available, true);
    });
});

test('raising the acceleration lowers the payload at speed', () => {
    const payload = (accel) =>
        Catalog.derivedValues(cat, { choices: { type: 'R', size: '63', lead: '10', motor: 'A2' }, reqs: { ...REQS, accel } }).payloadDynamic;
    // 1074 N / (a + 9.807), rounded down to 0.5 kg.
    assert.deepEqual([1, 2, 5, 10].map(payload), [99, 90.5, 72.5, 54]);
});

test('the slider moment counts only for the slider type, with the load offset', () => {
    const reqs = { load: 10, orientation: 'H', accel: 3, overhang: 100 };
    // M = 10 · (9.807 + 3) · 100 / 1000 = 12.807 N·m: over size 32's 12 N·m, within size 40's 25.
    const slider = (size) => Catalog.optionStatus(cat, { choices: { type: 'S' }, reqs }, 'size', size);
    assert.equal(slider('32').available, false);
    assert.equal(slider('32').reasons[0].rule.id, 'slider-moment');
    assert.equal(slider('32').reasons[0].value.toFixed(3), '12.807');
    assert.equal(slider('40').available, true);
    assert.equal(Catalog.optionStatus(cat, { choices: { type: 'R' }, reqs }, 'size', '32').available, true);
});

test('what would pass: best completions, the most a requirement can be, the recommendation and the ranking', async (t) => {
    await t.test('size 40 for 20 kg vertical at 300 mm/s: either payload or speed gives way', () => {
        const sel = { choices: { type: 'R' }, reqs: REQS };
        const st = Catalog.optionStatus(cat, sel, 'size', '40');
        const later = st.reasons.filter((r) => r.rule && !r.direct).map((r) => r.rule);
        const best = Catalog.bestCompletions(cat, sel, 'size', '40', later);
        const summary = best.map((b) => [b.rule.id, b.limit, b.through.map((x) => `${x.step} ${x.option}`).join(', ')]);
        // Lead 10 with the 200 W servo: min(30, 10 · 10/10 · 1.5) = 15 kg vertical at 500 mm/s.
        // Lead 5 (20 kg needs 10 · 10/5 · 1.0 = 20): the servo's 3000 r/min give 3000 · 5 / 60 = 250 mm/s.
        assert.deepEqual(summary, [
            ['payload-vertical', 15, 'lead 10, motor A2'],
            ['speed-permitted', 250, 'lead 5, stroke 400, motor A2'],
        ]);
    });
    await t.test('size 25: only giving way on both payloads would do, so their figures come together', () => {
        const sel = { choices: { type: 'R' }, reqs: REQS };
        const later = Catalog.optionStatus(cat, sel, 'size', '25').reasons.map((r) => r.rule);
        // 300 mm/s needs lead 10 on the stepper M2 (2400 · 10 / 60 = 400): min(25, 8 · 10/10 · 1.0) = 8 kg,
        // vertical min(8, 2.5 · 10/10 · 1.0) = 2.5 kg.
        const best = Catalog.bestCompletions(cat, sel, 'size', '25', later);
        assert.deepEqual(
            best.map((b) => [b.rule.id, b.limit, b.together, b.through.map((x) => x.option).join(' ')]),
            [
                ['payload-horizontal', 8, true, '10 M2'],
                ['payload-vertical', 2.5, true, '10 M2'],
            ]
        );
    });
    await t.test('a refused load states the most any model carries under the other requirements', () => {
        // Vertical: size 63's 60 kg; horizontal: size 63's 150 kg.
        assert.deepEqual(Catalog.requirementBound(cat, { orientation: 'V' }, 'load', {}), { kind: 'max', value: 60 });
        assert.deepEqual(Catalog.requirementBound(cat, { orientation: 'H' }, 'load', {}), { kind: 'max', value: 150 });
        // 20 kg vertical: size 63 lead 10 with A2, 3000 · 10 / 60 = 500 mm/s.
        assert.deepEqual(Catalog.requirementBound(cat, { load: 20, orientation: 'V' }, 'speed', {}), { kind: 'max', value: 500 });
    });
    await t.test('the recommended option is the one whose best completion keeps the largest margin', () => {
        const sel = { choices: { type: 'R', size: '63', lead: '10', stroke: '400' }, reqs: REQS };
        const rec = Catalog.recommendation(cat, sel, 'motor');
        assert.equal(rec.option.id, 'A2');
        assert.equal(Math.round(rec.pct * 10) / 10, 66.7);
        assert.equal(Catalog.recommendation(cat, { choices: { type: 'R' }, reqs: REQS }, 'size').option.id, '63');
        assert.equal(Catalog.recommendation(cat, { choices: {}, reqs: {} }, 'size'), null, 'no requirement, nothing to rank');
        const view = Catalog.stepView(cat, sel, 'motor');
        assert.equal(view.recommended, 'A2');
    });
    await t.test('candidates that pass, ranked by their worst counted utilisation', () => {
        const list = Catalog.candidates(cat, { choices: { type: 'R' }, reqs: REQS }, 10);
        assert.deepEqual(
            list.map((c) => [c.code, Math.round(c.pct * 10) / 10]),
            [
                ['TNR-63-10-400-A2-A-B-0', 66.7],
                ['TNR-63-10-400-M2-A-B-0', 100],
            ]
        );
    });
});

test('the speed-thrust curve of the chosen motor and lead, with the operating point and its margin', () => {
    const c = Catalog.curvePoints(cat, { choices: { type: 'R', size: '63', lead: '10', motor: 'M2' }, reqs: REQS }, 8);
    // M2 at lead 10 tops out at 2400 · 10 / 60 = 400 mm/s; thrust 2π · 0.9 · T(n) · 100, rounded down.
    assert.equal(c.xMax, 400);
    assert.deepEqual(c.points.filter((p) => [0, 300, 400].includes(p[0])), [[0, 678], [300, 248], [400, 141]]);
    assert.deepEqual(c.through, [{ step: 'lead', option: '10' }, { step: 'motor', option: 'M2' }]);
    assert.equal(c.recommended, false);
    assert.equal(c.point.x, 300);
    assert.equal(c.point.available, 248);
    assert.equal(c.point.margin.toFixed(2), '11.86');
    assert.equal(Math.round(c.point.pct * 10) / 10, 95.2);
    // Without a motor and lead the best candidate's are drawn; without the load no point.
    const open = Catalog.curvePoints(cat, { choices: { type: 'R' }, reqs: { speed: 300 } }, 8);
    assert.equal(open.recommended, true);
    assert.equal(open.point, null);
});
