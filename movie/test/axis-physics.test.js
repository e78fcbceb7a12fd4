'use strict';
// Worked examples of whole axes, each figure worked by hand from textbook formulas
// and written down here as a number; the page's figures must agree with them.
// Sources:
//   motion profile      s = v² / 2a, t = v / a (uniform acceleration)
//   mean load, L10      cubic mean F_m = (Σ F_i³ · l_i / Σ l_i)^(1/3) and
//                       L10 = (C_a / (f_w · F_m))³ · 10⁶ rev (THK/NSK ball-screw
//                       technical sections, ISO 3408-5), f_w = 1.2
//   drive torque        T = F · l / (2π · η), η = 0.9 (THK/NSK ball-screw sections)
//   inertia             solid cylinder J = π · ρ · L · d⁴ / 32 (ρ = 7850 kg/m³ steel),
//                       load at the screw J = m · (l / 2π)², T = J · ω̇ (Shigley)
//   RMS torque          T_rms = √(Σ T_i² · t_i / Σ t_i) over the cycle (servo sizing)
//   critical speed      n_c = λ · d_r · 10⁷ / L², λ = 15.1 fixed–supported (THK), used to 80 %
//   moments             M = F · arm (statics): weight m·g and inertia m·a at the offsets
const test = require('node:test');
const assert = require('node:assert/strict');
const Catalog = require('../src/js/catalog.js');
const { exampleCatalog } = require('./helpers.js');

const cat = exampleCatalog();
const choicesOf = (code) => {
    const decoded = Catalog.decodeCode(cat, code, {});
    assert.deepEqual(decoded.errors, [], code);
    return decoded.choices;
};
const near = (actual, expected, what) =>
    assert.ok(
        Math.abs(actual - expected) <= Math.abs(expected) * 1e-4 + 1e-9,
        `${what}: ${actual} against ${expected} by hand`,
    );
const figures = (code, reqs) => {
    const sel = { choices: choicesOf(code), reqs };
    return {
        d: Catalog.derivedValues(cat, sel),
        m: Object.fromEntries(Catalog.margins(cat, sel).map((x) => [x.rule.id, x])),
        errors: Catalog.decodeCode(cat, code, reqs).errors,
    };
};

test('a vertical servo axis: 20 kg up and down 400 mm at 300 mm/s, 2 m/s², 1 s dwell', () => {
    const { d, m, errors } = figures('TNR-63-10-400-A2-A-B-0', {
        load: 20,
        orientation: 'V',
        speed: 300,
        stroke: 400,
        accel: 2,
        dwell: 1,
        life: 20000,
    });
    assert.deepEqual(errors, []);
    // Profile: a trapezoid. s_a = 300² / (2 · 2000) = 22.5 mm each end, 355 mm at speed;
    // t = 0.15 + 0.15 + 355 / 300 = 1.48333 s; cycle out, dwell, back, dwell = 4.96667 s.
    for (const [id, hand] of [
        ['peakSpeed', 894.4272],
        ['topSpeed', 300],
        ['accelDist', 22.5],
        ['cruiseDist', 355],
        ['moveTime', 1.483333],
        ['cycleTime', 4.966667],
    ])
        near(d[id], hand, id);
    // Cubic mean over out (up) and back (down): 236.14 N on 22.5 mm accelerating up and
    // braking down, 196.14 N on 2 · 355 mm, 156.14 N on the other 2 · 22.5 mm:
    // ((236.14³ · 45 + 196.14³ · 710 + 156.14³ · 45) / 800)^(1/3) = 197.0535 N;
    // L10 = (8600 / (1.2 · 197.0535))³ · 10 km = 481 060 km.
    near(d.meanLoad, 197.0535, 'mean load');
    assert.equal(d.lifeKm, 481060);
    // Inertia: screw π · 7850 · 0.5 · 0.016⁴ / 32 = 2.52534e-5, coupling 1e-5, rotor 1.8e-5,
    // load 20 · (0.01 / 2π)² = 5.06606e-5 kg·m². Ratio (5.06606 + 2.52534 + 1) / 1.8 = 4.7730.
    near(d.screwInertia, 2.52534e-5, 'screw inertia');
    near(d.inertiaRatio, 4.773, 'inertia ratio');
    // Peak torque accelerating upwards: 236.14 · 0.01 / (2π · 0.9) + 0.04 preload
    // + 5.32534e-5 · (2π · 2 / 0.01) = 0.417587 + 0.04 + 0.066920 = 0.524507 N·m.
    near(d.peakTorque, 0.524507, 'peak torque');
    assert.equal(m['motor-torque'].limit, 1.9);
    // RMS: phases 0.524507 / 0.386852 / 0.249196 up, -0.169196 / -0.306852 / -0.444507 down,
    // 0.15 s / 1.18333 s / 0.15 s each, holding 0.346852 N·m for 2 · 1 s, over 4.96667 s
    // = 0.351498 N·m against the rated 0.637 N·m.
    near(d.rmsTorque, 0.351498, 'RMS torque');
    near(m['torque-rms'].pct, (0.351498 / 0.637) * 100, 'RMS utilisation');
    // Speeds: 1800 r/min; DN 16.75 · 1800 = 30 150; critical 0.8 · 15.1 · 13.5 · 10⁷ / 500²
    // = 6523.2 r/min = 1087.2 mm/s, 1085 in steps of 5.
    assert.equal(d.dn, 30150);
    assert.equal(d.criticalSpeed, 1085);
});

test('a horizontal stepper axis with a short move: the speed is not reached and the profile is a triangle', () => {
    const reqs = { load: 4, orientation: 'H', speed: 400, stroke: 30, accel: 3, life: 20000 };
    const { d, m, errors } = figures('TNR-32-10-50-M2-A-N-0', reqs);
    // √(2 · 30 · 3000 · 3000 / 6000) = 300 mm/s: 15 mm accelerating, 15 braking, none at speed.
    assert.equal(d.peakSpeed, 300);
    assert.equal(d.topSpeed, 300);
    assert.equal(d.cruiseDist, 0);
    near(d.moveTime, 0.2, 'move time');
    // The asked speed is noticed, not silently passed, and the figures are those at 300 mm/s.
    assert.equal(m['speed-reachable'].warn, true);
    assert.equal(m['speed-reachable'].limit, 300);
    assert.deepEqual(errors, []);
    // Friction 0.05 · 9.807 = 0.49035 N/kg: 4 · 3.49035 = 13.9614 N and 4 · 2.50965 N
    // on equal distances: 4 · ((3.49035³ + 2.50965³) / 2)^(1/3) = 12.31239 N.
    near(d.meanLoad, 12.31239, 'mean load');
    // 1800 r/min; M2 pull-out 0.8 + (0.35 − 0.8) · 0.8 = 0.44 N·m, over the safety factor
    // 1.5: 0.293333. Torque 13.9614 · 0.01 / (2π · 0.9) + 0.015
    // + (9.24806e-7 + 4e-6 + 2.8e-5) · 2π · 3 / 0.01 = 0.101751 N·m.
    near(d.torqueAvailable, 0.293333, 'usable torque');
    near(d.peakTorque, 0.101751, 'peak torque');
    near(d.inertiaRatio, 0.537747, 'inertia ratio');
    assert.equal(m['torque-rms'], undefined, 'a stepper has no rated-torque check');
});

test('a slider with the load offset in two directions, each moment against its allowable', async (t) => {
    const cases = [
        // [what, requirements, Ma, Mb, Mc by hand (N·m)]
        // 8 kg horizontal, 3 m/s², 100 mm ahead, 50 mm aside: Ma = 8 · 9.807 · 0.1,
        // Mb = 8 · 3 · 0.05 (inertia aside), Mc = 8 · 9.807 · 0.05 (weight aside).
        [
            'horizontal, ahead and aside',
            { load: 8, orientation: 'H', speed: 300, accel: 3, overhang: 100, offsetY: 50 },
            7.8456,
            1.2,
            3.9228,
        ],
        // 5 kg vertical, 1 m/s², 150 mm above the table: Ma = 5 · (9.807 + 1) · 0.15.
        // 40 mm aside: Mb = 5 · 10.807 · 0.04; weight along the travel gives no Mc.
        [
            'vertical, above and aside',
            { load: 5, orientation: 'V', speed: 300, accel: 1, offsetZ: 150, offsetY: 40 },
            8.10525,
            2.1614,
            0,
        ],
    ];
    for (const [what, reqs, ma, mb, mc] of cases) {
        await t.test(what, () => {
            const { d, m } = figures('TNS-40-10-300-A1-A-B-0', reqs);
            near(d.momentA, ma, 'Ma');
            near(d.momentB, mb, 'Mb');
            near(d.momentC, mc, 'Mc');
            near(m['slider-ma'].pct, (ma / 25) * 100, 'Ma utilisation');
            near(m['slider-mb'].pct, (mb / 25) * 100, 'Mb utilisation');
            near(m['slider-mc'].pct, (mc / 32) * 100, 'Mc utilisation');
        });
    }
    await t.test('the static moment counts without an acceleration', () => {
        // 10 kg at 500 mm: 10 · 9.807 · 0.5 = 49.035 N·m against size 25's 6 N·m.
        const st = Catalog.optionStatus(
            cat,
            { choices: { type: 'S' }, reqs: { load: 10, orientation: 'H', overhang: 500 } },
            'size',
            '25',
        );
        assert.equal(st.available, false);
        const reason = st.reasons.find((r) => r.rule.id === 'slider-ma');
        near(reason.value, 49.035, 'Ma');
        assert.equal(reason.limit, 6);
    });
});

test('a stepper that only its safety margin rules out, where a servo passes', () => {
    const reqs = { load: 20, orientation: 'V', speed: 150, stroke: 300, accel: 2 };
    // 20 · 11.807 · 0.005 / (2π · 0.9) + 0.02 + (6.07265e-6 + 6e-6 + 2.8e-5) · 2π · 2 / 0.005
    // = 0.208802 + 0.02 + 0.100713 = 0.329515 N·m at 1800 r/min, where M2 pulls out at
    // 0.44 N·m: 74.9 % of it, but 112.3 % of 0.44 / 1.5.
    const stepper = figures('TNR-40-5-300-M2-A-B-0', reqs);
    near(stepper.d.peakTorque, 0.329515, 'M2 torque');
    near(stepper.d.peakTorque / 0.44, 0.748898, 'share of the pull-out torque');
    assert.deepEqual(
        stepper.errors.map((e) => [
            e.rule.id,
            Math.round(e.value * 1e4) / 1e4,
            Math.round(e.limit * 1e4) / 1e4,
        ]),
        [['motor-torque', 0.3295, 0.2933]],
    );
    // A2: 0.228802 + (6.07265e-6 + 6e-6 + 1.8e-5) · 2513.27 = 0.304374 N·m of its 1.9 N·m peak.
    const servo = figures('TNR-40-5-300-A2-A-B-0', reqs);
    near(servo.d.peakTorque, 0.304374, 'A2 torque');
    assert.deepEqual(servo.errors, []);
});

test('without an acceleration, gravity, friction and life still count', async (t) => {
    await t.test('gravity alone is more than the stepper gives at speed', () => {
        // 20 kg vertical at 400 mm/s, lead 10: 2400 r/min, where M2 gives
        // 0.35 + (0.1 − 0.35) · 0.4 = 0.25 N·m, 0.166667 over 1.5; gravity alone needs
        // 196.14 · 0.01 / (2π · 0.9) + 0.04 = 0.386852 N·m.
        const { errors } = figures('TNR-63-10-400-M2-A-B-0', {
            load: 20,
            orientation: 'V',
            speed: 400,
        });
        const torque = errors.find((e) => e.rule.id === 'motor-torque');
        near(torque.value, 0.386852, 'torque');
        near(torque.limit, 0.166667, 'usable torque');
    });
    await t.test('a life no screw reaches is refused', () => {
        // 60 kg vertical: F_m = 588.42 N; only size 63 with lead 5 carries it (vertical payload
        // 20 · 10 / 5 · 1.5 = 60 kg): (9800 / (1.2 · 588.42))³ · 5 = 13 367 km, short of 100 000 km.
        assert.equal(
            Catalog.requirementsFeasible(cat, { load: 60, orientation: 'V', life: 13000 }).feasible,
            true,
        );
        const res = Catalog.requirementsFeasible(cat, { load: 60, orientation: 'V', life: 100000 });
        assert.equal(res.feasible, false);
        assert.ok(res.reasons.some((r) => r.rule && r.rule.id === 'screw-life'));
    });
});
