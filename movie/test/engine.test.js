'use strict';
// The engine against a brute force over every complete code of small catalogs
// (test/reference-engine.js, which shares nothing with it): the same availability
// and reasons, feasibility and bounds, recommendations and candidates, over seeded
// random selections with requirements.
const test = require('node:test');
const assert = require('node:assert/strict');
const Catalog = require('../src/js/catalog.js');
const { Reference } = require('./reference-engine.js');
const { grownDistinct } = require('../bench/engine-bench.js');
const { rawCatalog, exampleCatalog, prng } = require('./helpers.js');

// Reasons as plain data, so that both answers compare with deepEqual.
function plain(st) {
    return {
        available: st.available,
        reasons: st.reasons.map((r) =>
            r.rule
                ? {
                      rule: r.rule.id || r.rule,
                      direct: r.direct,
                      value: r.value,
                      limit: r.limit,
                      fix: r.fix,
                  }
                : {
                      kind: r.kind,
                      successor: r.successor ? r.successor.id || r.successor : undefined,
                  },
        ),
    };
}

function randomRequirements(rand, pick) {
    const reqs = {};
    if (rand() < 0.6) reqs.load = pick([0.5, 2, 5, 8, 12, 20, 30, 45, 61, 80, 150]);
    if (rand() < 0.5) reqs.speed = pick([20, 100, 200, 300, 395, 400, 455, 600, 900, 1500]);
    if (rand() < 0.5) reqs.stroke = pick([1, 80, 300, 420, 520, 700, 790, 800]);
    if (rand() < 0.6) reqs.orientation = pick(['H', 'V']);
    // The sizing requirements bring the thrust, life and moment limits in.
    if (rand() < 0.3) reqs.accel = pick([0.5, 2, 5, 12]);
    if (rand() < 0.3) reqs.life = pick([500, 5000, 50000, 90000]);
    if (rand() < 0.3) reqs.overhang = pick([0, 50, 150, 400]);
    return reqs;
}

// Choices as a user might have left them: any option of any step, also ones that
// are out (a later step's choice is judged only against the earlier ones).
function randomChoices(cat, rand, pick) {
    const choices = {};
    for (const step of cat.steps) if (rand() < 0.45) choices[step.id] = pick(step.options).id;
    return choices;
}

const near = (a, b) =>
    a === b ? true : Math.abs(a - b) <= 1e-9 * Math.max(1, Math.abs(a), Math.abs(b));

// [catalog, random selections, refused requirements whose bound is checked, the
// most combinations the engine may keep in one rule's table (beyond: judged by
// search), the most combinations of its domains such a rule is weighed at exactly
// (beyond: by bounds)]
const FIXTURES = [
    ['the example', () => rawCatalog(), 40, 12],
    [
        'the example grown 2x with distinct figures',
        () => grownDistinct(rawCatalog(), 2, { steps: ['type', 'size', 'lead', 'motor'] }),
        5,
        1,
    ],
    // A range step of many values: tables whose one step has far more classes than
    // the others, as a fine stroke step makes them.
    [
        'the example with strokes in 10 mm steps',
        () => {
            const json = rawCatalog();
            json.steps.find((s) => s.kind === 'range').step = 10;
            return json;
        },
        10,
        2,
    ],
    ['the example, rules over 100 combinations judged by search', () => rawCatalog(), 16, 4, 100],
    ['the example, every rule judged by search', () => rawCatalog(), 8, 2, 1],
    // Options whose figures differ but that the requirements make alike (every
    // type's friction where the axis is vertical) are weighed as one.
    [
        'the example grown 2x with distinct figures, every rule judged by search',
        () => grownDistinct(rawCatalog(), 2, { steps: ['type', 'size', 'lead', 'motor'] }),
        6,
        1,
        1,
    ],
    ['the example, every rule judged by search on bounds', () => rawCatalog(), 8, 2, 1, 1],
];

for (const [name, make, runs, bounds, tableBudget, gridLimit] of FIXTURES) {
    test(`the engine answers as the brute force over every code: ${name}`, async (t) => {
        const json = make();
        const ref = new Reference(json);
        const cat = Catalog.prepare(json);
        const eng =
            tableBudget === undefined ? cat : Catalog.createEngine(cat, { tableBudget, gridLimit });
        const rand = prng(11011);
        const pick = (list) => list[Math.floor(rand() * list.length)];
        let boundsLeft = bounds;
        for (let run = 0; run < runs; run++) {
            const sel = {
                choices: randomChoices(cat, rand, pick),
                reqs: randomRequirements(rand, pick),
            };
            const where = JSON.stringify(sel);
            await t.test(where, () => {
                const feasible = Catalog.requirementsFeasible(eng, sel.reqs, sel.choices);
                assert.deepEqual(
                    plain({ available: feasible.feasible, ...feasible }),
                    plain({
                        available: ref.requirementsFeasible(sel.reqs, sel.choices).feasible,
                        ...ref.requirementsFeasible(sel.reqs, sel.choices),
                    }),
                    'feasibility',
                );
                const mine = Catalog.revalidate(eng, sel);
                const theirs = ref.revalidate(sel);
                assert.deepEqual(mine.choices, theirs.choices, 'revalidate');
                assert.deepEqual(
                    mine.dropped.map((d) => [
                        d.step,
                        d.option,
                        plain({ available: false, reasons: d.reasons }),
                    ]),
                    theirs.dropped.map((d) => [
                        d.step,
                        d.option,
                        plain({ available: false, reasons: d.reasons }),
                    ]),
                    'dropped',
                );
                for (const step of cat.steps) {
                    assert.deepEqual(
                        Catalog.stepStatus(eng, sel, step.id).map(plain),
                        step.options.map((o) => plain(ref.optionStatus(sel, step.id, o.id))),
                        `availability at ${step.id}`,
                    );
                }
                // What a later step rules out through limits: for each such limit
                // given way on alone, how close the best completion comes to it; when
                // none alone will do, all of them given way on together.
                for (const step of cat.steps) {
                    const fixed = ref.fixedOf(sel.choices, step.index);
                    for (const st of Catalog.stepStatus(eng, sel, step.id)) {
                        if (st.available) continue;
                        const later = st.reasons
                            .filter((r) => r.kind === 'rule' && !r.direct)
                            .map((r) => r.rule);
                        if (!later.length) continue;
                        fixed[step.index] = ref.stepOf
                            .get(step.id)
                            .options.find((o) => o.id === st.option.id);
                        const best = Catalog.bestCompletions(
                            eng,
                            sel,
                            step.id,
                            st.option.id,
                            later,
                        );
                        const limits = later.filter((r) => r.kind === 'limit').map((r) => r.id);
                        const alone = limits
                            .map((id) => [id, ref.leastOver(fixed, sel.reqs, [id])])
                            .filter(([, pct]) => pct < Infinity);
                        const where = `best completions of ${step.id} ${st.option.id}`;
                        if (alone.length || limits.length < 2) {
                            assert.deepEqual(
                                best.map((b) => b.rule.id),
                                alone.map(([id]) => id),
                                where,
                            );
                            best.forEach((b, k) =>
                                assert.ok(
                                    near(b.pct, alone[k][1]),
                                    `${where}: ${b.pct} and ${alone[k][1]}`,
                                ),
                            );
                        } else {
                            const together = ref.leastOver(fixed, sel.reqs, limits);
                            const most = Math.max(...best.map((b) => b.pct));
                            assert.ok(
                                best.length ? near(most, together) : together === Infinity,
                                `${where}, together: ${most} and ${together}`,
                            );
                        }
                    }
                }
                // What sizing ranks: the recommendation at each step and the candidates.
                const open = { choices: mine.choices, reqs: sel.reqs };
                for (const step of cat.steps) {
                    const a = Catalog.recommendation(eng, open, step.id);
                    const b = ref.recommendation(open, step.id);
                    assert.deepEqual(
                        a && a.option.id,
                        b && b.option,
                        `recommendation at ${step.id}`,
                    );
                    if (a)
                        assert.ok(
                            near(a.pct, b.pct),
                            `recommendation at ${step.id}: ${a.pct} and ${b.pct}`,
                        );
                }
                const a = Catalog.candidates(eng, open, 10);
                const b = ref.candidates(open, 10);
                assert.deepEqual(
                    a.map((c) => cat.sizing.compare.map((s) => c.choices[s.id])),
                    b.map((c) => c.choices),
                    'candidates',
                );
                a.forEach((c, i) =>
                    assert.ok(near(c.pct, b[i].pct), `candidate ${i}: ${c.pct} and ${b[i].pct}`),
                );
                // A refused requirement: the engine's "at most" is met, and one step of
                // its last shown digit (the third decimal) beyond it is not.
                if (feasible.feasible || boundsLeft <= 0) return;
                for (const q of cat.requirements) {
                    if (q.kind !== 'number' || sel.reqs[q.id] === undefined) continue;
                    const others = { ...sel.reqs };
                    delete others[q.id];
                    if (!ref.requirementsFeasible(others, {}).feasible) continue;
                    boundsLeft--;
                    const bound = Catalog.requirementBound(eng, others, q.id, {});
                    const meets = (v) =>
                        ref.requirementsFeasible({ ...others, [q.id]: v }, {}).feasible;
                    if (!bound) {
                        assert.equal(meets(q.min) || meets(q.max), false, `no ${q.id} would do`);
                        continue;
                    }
                    const beyond = bound.value + (bound.kind === 'max' ? 1 : -1) * 1.001e-3;
                    assert.equal(
                        meets(bound.value),
                        true,
                        `${q.id} ${bound.kind} ${bound.value} is met`,
                    );
                    if (beyond >= q.min && beyond <= q.max)
                        assert.equal(meets(beyond), false, `${q.id} ${beyond} is not met`);
                }
            });
        }
    });
}

test('on a grown catalog every copy of an option is judged like its original', () => {
    const { grown } = require('../bench/engine-bench.js');
    const cat = Catalog.prepare(grown(rawCatalog(), 3));
    const original = (id) => String(id).replace(/c\d+$/, '');
    const rand = prng(3303);
    const pick = (list) => list[Math.floor(rand() * list.length)];
    for (let run = 0; run < 30; run++) {
        const sel = {
            choices: randomChoices(cat, rand, pick),
            reqs: randomRequirements(rand, pick),
        };
        for (const step of cat.steps) {
            const byOriginal = new Map();
            for (const st of Catalog.stepStatus(cat, sel, step.id)) {
                const p = plain(st);
                p.reasons.forEach((r) => r.successor && (r.successor = original(r.successor)));
                const key = original(st.option.id);
                if (!byOriginal.has(key)) byOriginal.set(key, p);
                else
                    assert.deepEqual(
                        p,
                        byOriginal.get(key),
                        `${step.id}.${st.option.id} with ${JSON.stringify(sel)}`,
                    );
            }
            assert.ok(byOriginal.size < step.options.length || step.kind === 'range');
        }
    }
});

test('options are weighed as one only where the requirements make them alike', () => {
    // Types differ in friction: on a horizontal axis it decides whether the motor
    // can drive type G; on a vertical one no type's friction counts.
    const json = rawCatalog();
    const ref = new Reference(json);
    const cat = Catalog.prepare(json);
    for (const reqs of [
        { load: 45, speed: 300, orientation: 'H', accel: 12 },
        { load: 20, speed: 300, orientation: 'V', accel: 12 },
    ]) {
        const eng = Catalog.createEngine(cat, { tableBudget: 1 });
        const sel = { choices: {}, reqs };
        const where = JSON.stringify(reqs);
        const mine = Catalog.stepStatus(eng, sel, 'type').map(plain);
        assert.deepEqual(
            mine,
            cat.stepById.get('type').options.map((o) => plain(ref.optionStatus(sel, 'type', o.id))),
            where,
        );
        for (const step of ['type', 'size', 'motor']) {
            const a = Catalog.recommendation(eng, sel, step);
            const b = ref.recommendation(sel, step);
            assert.ok(a && b, `${where}: a recommendation at ${step}`);
            assert.equal(a.option.id, b.option, `${where}: ${step}`);
            assert.ok(near(a.pct, b.pct), `${where}: ${step} ${a.pct} and ${b.pct}`);
        }
        if (reqs.orientation === 'H')
            assert.ok(
                mine.some((st) => st.available) && mine.some((st) => !st.available),
                'the friction tells the types apart',
            );
    }
});

test('who asks first changes no answer: the reference, another engine, the page', () => {
    const sel = {
        choices: { type: 'R', size: '63', lead: '10', stroke: '400' },
        reqs: { load: 20, speed: 300, orientation: 'V', accel: 2, life: 5000 },
    };
    const answers = (cat, engine) => ({
        steps: cat.steps.map((s) => Catalog.stepStatus(engine, sel, s.id).map(plain)),
        derived: Catalog.derivedValues(engine, {
            ...sel,
            choices: { ...sel.choices, motor: 'M2' },
        }),
    });
    const alone = exampleCatalog();
    const expected = answers(alone, alone);
    assert.ok(
        Number.isFinite(expected.derived.thrustAvailable) &&
            Number.isFinite(expected.derived.lifeKm),
    );

    const json = rawCatalog();
    const shared = Catalog.prepare(json);
    assert.ok(
        Object.isFrozen(shared) && Object.isFrozen(shared.rules[0]),
        'nothing writes to a prepared catalog',
    );
    const ref = new Reference(json);
    for (const s of shared.steps)
        for (const o of s.options)
            ref.optionStatus({ choices: {}, reqs: { load: 2, orientation: 'H' } }, s.id, o.id);
    const other = Catalog.createEngine(shared);
    for (const s of shared.steps)
        Catalog.stepStatus(other, { choices: {}, reqs: { load: 45, speed: 900 } }, s.id);
    assert.deepEqual(
        answers(shared, shared),
        expected,
        'the page after the reference and another engine',
    );
    assert.deepEqual(answers(shared, other), expected, 'the other engine after the page');
    assert.deepEqual(
        expected.steps,
        shared.steps.map((s) => s.options.map((o) => plain(ref.optionStatus(sel, s.id, o.id)))),
        'and the reference agrees',
    );
});

test('an option that only a search rules out names what the steps before it took away', () => {
    // Type R makes three pairs of steps differ, as if each step had a colour: mounting A
    // or L, brake N or B, cable 0 or 3. Three steps cannot take two colours so that every
    // pair differs, though each pair alone can, so only a search finds that R fails.
    // Two more rules take the other mountings and cables (a third colour) away for every
    // type, before any type is weighed: leaving out either would let R through too.
    const json = rawCatalog();
    const text = { en: 'x', ja: 'x' };
    const exclude = (id, match) => ({ id, kind: 'exclude', match, title: text, reason: text });
    // Room in the reference's masks: two rules that need requirements go.
    json.rules = json.rules.filter((r) => !['speed-reachable', 'stroke-required'].includes(r.id));
    json.rules.push(
        exclude('no-f-t', { mounting: ['F', 'T'] }),
        exclude('two-cables', { cable: ['5', 'R3', 'R5', 'R10'] }),
        exclude('r-ma-bn', { type: ['R'], mounting: ['A'], brake: ['N'] }),
        exclude('r-ml-bb', { type: ['R'], mounting: ['L'], brake: ['B'] }),
        exclude('r-bn-c0', { type: ['R'], brake: ['N'], cable: ['0'] }),
        exclude('r-bb-c3', { type: ['R'], brake: ['B'], cable: ['3'] }),
        exclude('r-ma-c0', { type: ['R'], mounting: ['A'], cable: ['0'] }),
        exclude('r-ml-c3', { type: ['R'], mounting: ['L'], cable: ['3'] }),
    );
    const ref = new Reference(json);
    const cat = Catalog.prepare(json);
    const sel = { choices: {}, reqs: {} };
    const mine = Catalog.stepStatus(cat, sel, 'type');
    assert.deepEqual(
        mine.map(plain),
        mine.map((st) => plain(ref.optionStatus(sel, 'type', st.option.id))),
    );
    const r = mine.find((st) => st.option.id === 'R');
    assert.equal(r.available, false);
    assert.ok(['no-f-t', 'two-cables'].every((id) => r.reasons.some((x) => x.rule.id === id)));
});
