// A user's actions against an availability engine, timed: requirements entered,
// steps shown, options chosen and candidates compared, as the page does them (a
// choice is judged and the later choices revalidated; a requirement is checked for
// feasibility and the choices revalidated, and a refused one gets the most that
// some model meets; showing a step judges every option of it, with margins, best
// completions, the recommendation and the print's curve where the engine has them). Used by the
// catalog check and the engine benchmark.
'use strict';

function prng(seed) {
    let s = seed >>> 0;
    return () => {
        s = (s + 0x6d2b79f5) >>> 0;
        let t = s;
        t = Math.imul(t ^ (t >>> 15), t | 1);
        t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
        return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    };
}

// Values to try for a requirement: a few points across its range, or its choices.
function trialValues(req) {
    if (req.kind === 'choice') return req.options.map((o) => o.id);
    const min = typeof req.min === 'number' ? req.min : 0;
    const max = typeof req.max === 'number' ? req.max : 1000;
    return [0.02, 0.05, 0.1, 0.2, 0.4].map((f) => Math.round((min + (max - min) * f) * 10) / 10);
}

// Runs `walks` seeded walks through the catalog. engine has the catalog module's
// optionStatus, stepStatus, requirementsFeasible and revalidate. Returns every
// action as { kind: 'requirement' | 'show' | 'choice' | 'comparison', ms, cpuMs } (the processor
// time tells a slow action from one the machine's other work delayed). Stops early once
// `budgetMs` is spent (the old engine takes minutes on a large catalog).
function timeUserActions(cat, engine, { walks = 6, seed = 1, budgetMs = Infinity } = {}) {
    // The page draws the step and, for the print, the summary's curve.
    const show = (sel, stepId) => {
        if (!engine.stepView) return engine.stepStatus(cat, sel, stepId);
        if (engine.curvePoints) engine.curvePoints(cat, sel, 48);
        return engine.stepView(cat, sel, stepId).options;
    };
    const rand = prng(seed);
    const pick = (list) => list[Math.floor(rand() * list.length)];
    const times = [];
    const started = Date.now();
    const timed = (kind, fn) => {
        const c0 = process.cpuUsage();
        const t0 = process.hrtime.bigint();
        const result = fn();
        const ms = Number(process.hrtime.bigint() - t0) / 1e6;
        const cpu = process.cpuUsage(c0);
        times.push({ kind, ms, cpuMs: (cpu.user + cpu.system) / 1000 });
        return result;
    };
    const over = () => Date.now() - started > budgetMs;
    for (let walk = 0; walk < walks && !over(); walk++) {
        let sel = { choices: {}, reqs: {} };
        for (const req of cat.requirements) {
            if (rand() < 0.4 || over()) continue;
            const value = pick(trialValues(req));
            const reqs = { ...sel.reqs, [req.id]: value };
            timed('requirement', () => {
                if (!engine.requirementsFeasible(cat, reqs).feasible) {
                    if (engine.requirementBound) engine.requirementBound(cat, sel.reqs, req.id, {});
                    return;
                }
                sel = {
                    choices: engine.revalidate(cat, { choices: sel.choices, reqs }).choices,
                    reqs,
                };
            });
        }
        // Every step once as it stands with the requirements: where the
        // explanations of what a later step rules out are worked out.
        for (const step of cat.steps) {
            if (over()) break;
            timed('show', () => show(sel, step.id));
        }
        const choose = (step) => {
            const shown = timed('show', () => show(sel, step.id));
            const open = shown.filter((s) => s.available);
            if (!open.length || over()) return;
            const option = pick(open).option;
            timed('choice', () => {
                if (!engine.optionStatus(cat, sel, step.id, option.id).available) return;
                const choices = { ...sel.choices, [step.id]: option.id };
                sel = {
                    choices: engine.revalidate(cat, { choices, reqs: sel.reqs }).choices,
                    reqs: sel.reqs,
                };
            });
        };
        for (const step of cat.steps) {
            if (over()) break;
            choose(step);
        }
        // Going back to change an earlier step clears what no longer fits.
        for (let k = 0; k < 2 && !over(); k++) choose(pick(cat.steps));
        if (engine.candidates && !over()) {
            const open = { choices: {}, reqs: sel.reqs };
            timed('comparison', () => engine.candidates(cat, open, 10));
        }
    }
    return { times, complete: !over() };
}

function summary(times, kind) {
    const list = times
        .filter((t) => !kind || t.kind === kind)
        .map((t) => t.ms)
        .sort((a, b) => a - b);
    if (!list.length) return null;
    return {
        count: list.length,
        max: list[list.length - 1],
        median: list[Math.floor(list.length / 2)],
    };
}

module.exports = { timeUserActions, summary, prng };
