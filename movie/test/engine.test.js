'use strict';
// The propagation engine against the exhaustive search it replaced: the same
// availability and the same reasons, option by option, over random selections.
const test = require('node:test');
const assert = require('node:assert/strict');
const Catalog = require('../src/js/catalog.js');
const Reference = require('./reference-engine.js');
const { exampleCatalog, prng } = require('./helpers.js');

// Reasons as plain data, so that both engines' answers compare with deepEqual.
function plain(st) {
    return {
        available: st.available,
        reasons: st.reasons.map((r) => ({
            kind: r.kind,
            rule: r.rule ? r.rule.id : undefined,
            direct: r.direct,
            value: r.value,
            limit: r.limit,
            fix: r.fix,
            since: r.since,
            successor: r.successor ? r.successor.id : undefined,
        })),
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

test('the engine answers exactly as the exhaustive search', () => {
    const cat = exampleCatalog();
    const rand = prng(11011);
    const pick = (list) => list[Math.floor(rand() * list.length)];
    let compared = 0;
    for (let run = 0; run < 48; run++) {
        const sel = { choices: randomChoices(cat, rand, pick), reqs: randomRequirements(rand, pick) };
        const where = JSON.stringify(sel);
        assert.deepEqual(
            plain({ available: true, ...Catalog.requirementsFeasible(cat, sel.reqs, sel.choices) }),
            plain({ available: true, ...Reference.requirementsFeasible(cat, sel.reqs, sel.choices) }),
            `feasibility ${where}`
        );
        const mine = Catalog.revalidate(cat, sel);
        const theirs = Reference.revalidate(cat, sel);
        assert.deepEqual(mine.choices, theirs.choices, `revalidate ${where}`);
        assert.deepEqual(
            mine.dropped.map((d) => [d.step, d.option, plain({ available: false, reasons: d.reasons })]),
            theirs.dropped.map((d) => [d.step, d.option, plain({ available: false, reasons: d.reasons })]),
            `dropped ${where}`
        );
        for (const step of cat.steps) {
            const a = Catalog.stepStatus(cat, sel, step.id);
            const b = Reference.stepStatus(cat, sel, step.id);
            assert.deepEqual(
                a.map((s) => plain(s)),
                b.map((s) => plain(s)),
                `${step.id} with ${where}`
            );
            compared += a.length;
        }
    }
    assert.ok(compared > 2000, `compared ${compared} options`);
});

test('on a grown catalog every copy of an option is judged like its original', () => {
    const { grown } = require('../bench/engine-bench.js');
    const { rawCatalog } = require('./helpers.js');
    const cat = Catalog.prepare(grown(rawCatalog(), 3));
    const original = (id) => String(id).replace(/c\d+$/, '');
    const rand = prng(3303);
    const pick = (list) => list[Math.floor(rand() * list.length)];
    for (let run = 0; run < 30; run++) {
        const sel = { choices: randomChoices(cat, rand, pick), reqs: randomRequirements(rand, pick) };
        for (const step of cat.steps) {
            const byOriginal = new Map();
            for (const st of Catalog.stepStatus(cat, sel, step.id)) {
                const p = plain(st);
                p.reasons.forEach((r) => r.successor && (r.successor = original(r.successor)));
                const key = original(st.option.id);
                if (!byOriginal.has(key)) byOriginal.set(key, p);
                else assert.deepEqual(p, byOriginal.get(key), `${step.id}.${st.option.id} with ${JSON.stringify(sel)}`);
            }
            assert.ok(byOriginal.size < step.options.length || step.kind === 'range');
        }
    }
});

test('who asks first changes no answer: the reference, another engine, the page', () => {
    const sel = { choices: { type: 'R', size: '63', lead: '10', stroke: '400' }, reqs: { load: 20, speed: 300, orientation: 'V', accel: 2, life: 5000 } };
    const answers = (cat, engine) => ({
        steps: cat.steps.map((s) => Catalog.stepStatus(engine, sel, s.id).map(plain)),
        derived: Catalog.derivedValues(engine, { ...sel, choices: { ...sel.choices, motor: 'M2' } }),
    });
    const alone = exampleCatalog();
    const expected = answers(alone, alone);
    assert.ok(Number.isFinite(expected.derived.thrustAvailable) && Number.isFinite(expected.derived.lifeKm));

    const shared = exampleCatalog();
    assert.ok(Object.isFrozen(shared) && Object.isFrozen(shared.rules[0]), 'nothing writes to a prepared catalog');
    for (const s of shared.steps) Reference.stepStatus(shared, { choices: {}, reqs: { load: 2, orientation: 'H' } }, s.id);
    const other = Catalog.createEngine(shared);
    for (const s of shared.steps) Catalog.stepStatus(other, { choices: {}, reqs: { load: 45, speed: 900 } }, s.id);
    assert.deepEqual(answers(shared, shared), expected, 'the page after the reference and another engine');
    assert.deepEqual(answers(shared, other), expected, 'the other engine after the page');
});
