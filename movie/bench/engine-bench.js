#!/usr/bin/env node
// Times the engine on catalogs grown from the example: every listed option copied
// 1, 2, 3, 10 and 30 times with the same figures (copies get their own ids and
// codes and are named by the rules like their originals), the same with figures
// of their own (distinct 3x, 10x, 30x), a realistic series, and the example with
// 50 stroke values and with strokes in 1 mm steps up to 2 m. For each: the slowest and the median user action of each kind,
// the heap in use afterwards and the peak resident memory, for the engine and, on
// the example, the brute force over every complete code (the tests' reference,
// which answers availability, feasibility and candidates only). Each engine run
// starts with one walk on the example catalog, so that the compiler has warmed up;
// walks stop at the bound (seconds).
//
//   node movie/bench/engine-bench.js [--walks N] [--bound SECONDS] [--old-bound SECONDS] [--only NAME,...]
'use strict';

const path = require('path');
const { spawnSync } = require('child_process');
const Catalog = require('../src/js/catalog.js');
const { timeUserActions, summary } = require('../tools/engine-timing.js');

const EXAMPLE = path.join(__dirname, '..', 'catalog', 'tarvos-n.json');

// Every option of the listed steps (all by default) copied times over; the copies are named
// by the rules like their originals. scale(k) gives copy k's factor on its attributes (none:
// the copies' figures are identical); strokeStep sets the range step's increment.
function withCopies(raw, times, { steps, strokeStep, scale } = {}) {
    const json = JSON.parse(JSON.stringify(raw));
    const copies = new Map(); // "step option" -> ids of the copies
    for (const step of json.steps) {
        if (step.kind === 'range') {
            if (strokeStep) step.step = strokeStep;
            continue;
        }
        if (steps && !steps.includes(step.id)) continue;
        const out = [];
        for (const o of step.options) {
            const ids = [String(o.id)];
            out.push(o);
            for (let k = 1; k < times; k++) {
                const c = JSON.parse(JSON.stringify(o));
                c.id = `${o.id}c${k}`;
                c.code = `${o.code !== undefined ? o.code : o.id}C${k}`;
                if (scale) {
                    const f = scale(k);
                    for (const a of Object.keys(c.attrs || {}))
                        c.attrs[a] = Math.round(c.attrs[a] * f * 1000) / 1000;
                }
                if (c.discontinued && c.discontinued.successor !== undefined)
                    c.discontinued.successor = `${c.discontinued.successor}c${k}`;
                ids.push(c.id);
                out.push(c);
            }
            copies.set(`${step.id} ${o.id}`, ids);
        }
        step.options = out;
    }
    const widen = (map) => {
        for (const key of Object.keys(map || {})) {
            if (key.startsWith('req.')) continue;
            map[key] = map[key].flatMap((v) => copies.get(`${key} ${v}`) || [v]);
        }
    };
    for (const r of json.rules) {
        widen(r.match);
        widen(r.when);
        widen(r.then);
    }
    return json;
}

// Grown by copying: every copy has its original's figures.
function grown(raw, times) {
    return withCopies(raw, times);
}

// Grown as a real series grows: every copy of an option has figures of its own
// (its attributes scaled by a factor no other copy has), and a table keyed by an
// attribute (lookup) is read between its keys (interp), as a copy's lead lies between
// the listed ones. `steps` are the listed steps to grow (all by default); `strokeStep`
// sets the range step's increment.
function grownDistinct(raw, times, { steps, strokeStep } = {}) {
    const json = withCopies(raw, times, {
        steps,
        strokeStep,
        scale: (k) => 1 + (0.45 * k) / times,
    });
    for (const d of json.derived || []) d.expr = d.expr.replace(/\blookup\(/g, 'interp(');
    return json;
}

function withStrokes(raw, count) {
    const json = JSON.parse(JSON.stringify(raw));
    const stroke = json.steps.find((s) => s.kind === 'range');
    stroke.step = 16;
    stroke.min = 16;
    stroke.max = 16 * count;
    return json;
}

// Strokes in 1 mm steps up to 2 m, the sizes' longest strokes stretched to match:
// a range step of 2,000 values.
function fineStrokes(raw) {
    const json = JSON.parse(JSON.stringify(raw));
    const stroke = json.steps.find((s) => s.kind === 'range');
    stroke.min = 1;
    stroke.step = 1;
    stroke.max = 2000;
    for (const o of json.steps.find((s) => s.id === 'size').options)
        o.attrs.maxStroke = o.attrs.maxStroke * 2.5;
    return json;
}

// Identical copies (the engine folds them into one class each), distinct copies
// (every copy its own figures; strokes as in the example) and a realistic series:
// sizes, leads and motors three times over, strokes in 10 mm steps.
const CATALOGS = [
    { name: '1x', make: (raw) => grown(raw, 1) },
    { name: '2x', make: (raw) => grown(raw, 2) },
    { name: '3x', make: (raw) => grown(raw, 3) },
    { name: '10x', make: (raw) => grown(raw, 10) },
    { name: '30x', make: (raw) => grown(raw, 30) },
    { name: '50 strokes', make: (raw) => withStrokes(raw, 50) },
    { name: 'strokes 1 mm to 2 m', make: fineStrokes },
    {
        name: 'realistic',
        make: (raw) => grownDistinct(raw, 3, { steps: ['size', 'lead', 'motor'], strokeStep: 10 }),
    },
    { name: 'distinct 3x', make: (raw) => grownDistinct(raw, 3) },
    { name: 'distinct 10x', make: (raw) => grownDistinct(raw, 10) },
    { name: 'distinct 30x', make: (raw) => grownDistinct(raw, 30) },
];

// The brute force of the tests (every complete code judged), as the floor: the
// same user actions, answered by looking through the codes.
function bruteForce(json) {
    const { Reference } = require('../test/reference-engine.js');
    const ref = new Reference(json);
    return {
        requirementsFeasible: (cat, reqs) => ref.requirementsFeasible(reqs, {}),
        revalidate: (cat, sel) => ref.revalidate(sel),
        optionStatus: (cat, sel, stepId, optionId) => ref.optionStatus(sel, stepId, optionId),
        stepStatus: (cat, sel, stepId) =>
            cat.stepById
                .get(stepId)
                .options.map((o) => ({ option: o, ...ref.optionStatus(sel, stepId, o.id) })),
        candidates: (cat, sel, count) => ref.candidates(sel, count),
    };
}

// One catalog and one engine in a process of its own, so that the memory figures
// are this run's alone: the heap in use and, as the operating system counts it,
// the process's peak resident memory (array buffers included).
function runOne(name, engineName, walks, boundMs) {
    const raw = require(EXAMPLE);
    const json = CATALOGS.find((c) => c.name === name).make(raw);
    const engine = engineName === 'old' ? bruteForce(json) : Catalog;
    // One walk on the example first, so that the figures are not the compiler's
    // warming up; it has an engine of its own.
    if (engineName !== 'old')
        timeUserActions(Catalog.prepare(raw), engine, { walks: 1, seed: 3, budgetMs: boundMs });
    const cat = Catalog.prepare(json);
    global.gc();
    const before = process.memoryUsage().heapUsed;
    const { times, complete } = timeUserActions(cat, engine, { walks, seed: 7, budgetMs: boundMs });
    global.gc();
    const after = process.memoryUsage().heapUsed;
    const options = cat.steps.reduce((n, s) => n + s.options.length, 0);
    const kinds = {};
    for (const kind of ['requirement', 'show', 'choice', 'comparison'])
        kinds[kind] = summary(times, kind);
    const cpuMax = Math.max(...times.map((t) => t.cpuMs));
    const peakMiB = process.resourceUsage().maxRSS / 1024;
    return {
        options,
        complete,
        all: summary(times),
        cpuMax,
        kinds,
        heapMiB: after / 1048576,
        heapGrowthMiB: (after - before) / 1048576,
        peakMiB,
    };
}

function main(argv) {
    const arg = (name, def) => {
        const i = argv.indexOf(name);
        return i < 0 ? def : Number(argv[i + 1]);
    };
    if (argv.includes('--one')) {
        const i = argv.indexOf('--one');
        const res = runOne(argv[i + 1], argv[i + 2], arg('--walks', 6), arg('--bound', Infinity));
        process.stdout.write(JSON.stringify(res));
        return 0;
    }
    const walks = arg('--walks', 6);
    const bound = arg('--bound', 300) * 1000;
    const oldBound = arg('--old-bound', 60) * 1000;
    const only = argv.includes('--only') ? argv[argv.indexOf('--only') + 1].split(',') : null;
    const fmt = (x) => (x === null || x === undefined ? '-' : x < 10 ? x.toFixed(2) : x.toFixed(0));
    const cell = (k) => (k ? `${fmt(k.max)} / ${fmt(k.median)}` : '-');
    const label = (engine) => (engine === 'old' ? 'brute force' : engine);
    const rows = [];
    for (const { name } of CATALOGS) {
        if (only && !only.includes(name)) continue;
        for (const engine of ['new', 'old']) {
            if (engine === 'old' && name !== '1x') continue;
            const args = [
                '--expose-gc',
                __filename,
                '--one',
                name,
                engine,
                '--walks',
                String(walks),
            ];
            args.push('--bound', String(engine === 'old' ? oldBound : bound));
            const res = spawnSync(process.execPath, args, { encoding: 'utf8', maxBuffer: 1 << 24 });
            if (res.status !== 0) {
                rows.push(
                    `| ${name} | ${label(engine)} | failed: ${(res.stderr || '').split('\n')[0]} |`,
                );
                continue;
            }
            const r = JSON.parse(res.stdout);
            const note = r.complete
                ? ''
                : ` (stopped at the ${(engine === 'old' ? oldBound : bound) / 1000} s bound after ${r.all.count} actions)`;
            rows.push(
                `| ${name} | ${label(engine)} | ${r.options} | ${r.all.count} | ${cell(r.kinds.requirement)} | ${cell(r.kinds.show)} | ${cell(r.kinds.choice)} | ${cell(r.kinds.comparison)} | ${fmt(r.all.max)} | ${fmt(r.cpuMax)} | ${r.heapMiB.toFixed(1)} | ${r.heapGrowthMiB.toFixed(1)} | ${r.peakMiB.toFixed(0)}${note} |`,
            );
            process.stderr.write(rows[rows.length - 1] + '\n');
        }
    }
    process.stdout.write(
        'ms: max / median per kind of action (wall clock), the worst action also in processor time; heap after the actions (MiB), its growth during them, and the peak resident memory of the process (MiB, array buffers included). "brute force" answers by looking through every complete code.\n\n' +
            '| catalog | engine | options | actions | requirement entered | step shown | choice | comparison | worst | worst cpu | heap | growth | peak RSS |\n' +
            '|---|---|---|---|---|---|---|---|---|---|---|---|---|\n' +
            rows.join('\n') +
            '\n',
    );
    return 0;
}

if (require.main === module) process.exitCode = main(process.argv);

module.exports = { grown, grownDistinct, withStrokes, fineStrokes, CATALOGS };
