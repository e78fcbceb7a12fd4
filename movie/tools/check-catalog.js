#!/usr/bin/env node
// Checks a catalog file before it goes into the movie:
//   node movie/tools/check-catalog.js path/to/catalog.json
// Reports unknown ids, duplicate ids and codes, options no selection can reach,
// missing translations, malformed expressions, example codes that do not decode
// to their expected choices, derived values that are no finite number for some
// combination, unknown {placeholders} in texts and limits that compare values of
// different units. Exit status 0 when clean, 1 when anything is wrong. The build
// runs it before it bundles the movie.
// A clean catalog also gets the engine's slowest user action on it.
'use strict';

const fs = require('fs');
const path = require('path');
const Catalog = require(path.join(__dirname, '..', 'src', 'js', 'catalog.js'));
const Model = require(path.join(__dirname, '..', 'src', 'js', 'catalog-model.js'));

// The timing walks stop after this much time; a rule table this large is named.
const TIMING_BUDGET_MS = 30000;
const COSTLY_COMBINATIONS = 100000;

function checkCatalog(json) {
    const errors = [];
    const notes = [];
    const err = (msg) => errors.push(msg);

    if (!json || typeof json !== 'object' || Array.isArray(json)) {
        return { errors: ['the catalog is not a JSON object'] };
    }
    if (json.format !== 1) err(`format: expected 1, found ${JSON.stringify(json.format)}`);
    if (typeof json.id !== 'string' || !json.id) err('id: missing');
    if (!Catalog.isVersion(json.version))
        err(`version: expected digits and dots, found ${JSON.stringify(json.version)}`);
    const languages =
        Array.isArray(json.languages) && json.languages.length ? json.languages : null;
    if (!languages) err('languages: missing');
    const steps = Array.isArray(json.steps) ? json.steps : [];
    if (!steps.length) err('steps: missing');
    const requirements = Array.isArray(json.requirements) ? json.requirements : [];
    const separator = (json.code && json.code.separator) || '-';

    // ---- translations ---------------------------------------------------------
    function texts(obj, where, optional) {
        if (obj === undefined && optional) return;
        if (!obj || typeof obj !== 'object') {
            err(`${where}: text missing`);
            return;
        }
        for (const lang of languages || []) {
            if (typeof obj[lang] !== 'string' || obj[lang].trim() === '')
                err(`${where}: translation "${lang}" missing`);
        }
    }
    texts(json.name, 'name');
    texts(json.title, 'title', true);
    texts(json.notice, 'notice');
    (json.history || []).forEach((h, i) => {
        if (!Catalog.isVersion(h.version)) err(`history[${i}]: bad version`);
        else if (
            Catalog.isVersion(json.version) &&
            Catalog.compareVersions(h.version, json.version) > 0
        ) {
            err(`history[${i}]: version ${h.version} is newer than the catalog`);
        }
        texts(h.note, `history ${h.version}`, true);
    });
    (json.documents || []).forEach((d, i) => {
        texts(d.label, `document ${d.id || i}`);
        if (typeof d.url !== 'string' || !/^https:\/\/[^\s"<>]+$/.test(d.url))
            err(`document ${d.id || i}: url must be a plain https address`);
    });
    (json.baseParts || []).forEach((p, i) => texts(p.name, `baseParts[${i}]`));

    // ---- ids, codes -------------------------------------------------------------
    const seen = (list, what) => {
        const ids = new Set();
        for (const x of list) {
            const id = x && x.id !== undefined ? String(x.id) : '';
            if (!id) err(`${what}: entry without id`);
            else if (ids.has(id)) err(`${what}: duplicate id "${id}"`);
            ids.add(id);
        }
        return ids;
    };
    const reqIds = seen(requirements, 'requirements');
    for (const r of requirements) {
        texts(r.label, `requirement ${r.id}`);
        texts(r.help, `requirement ${r.id} help`, true);
        if (r.kind === 'choice') {
            seen(r.options || [], `requirement ${r.id} options`);
            (r.options || []).forEach((o) => texts(o.label, `requirement ${r.id}.${o.id}`));
        } else {
            if (typeof r.min !== 'number' || typeof r.max !== 'number' || r.min > r.max)
                err(`requirement ${r.id}: needs numbers min <= max`);
            if (!r.unit) err(`requirement ${r.id}: unit missing`);
        }
    }
    const stepIds = seen(steps, 'steps');
    const optionIds = new Map();
    steps.forEach((s, index) => {
        texts(s.label, `step ${s.id}`);
        texts(s.help, `step ${s.id} help`, true);
        if (s.kind === 'range') {
            if (
                typeof s.min !== 'number' ||
                typeof s.max !== 'number' ||
                !(s.step > 0) ||
                s.min > s.max
            ) {
                err(`step ${s.id}: a range needs numbers min <= max and step > 0`);
            }
            optionIds.set(s.id, new Set());
            return;
        }
        const options = Array.isArray(s.options) ? s.options : [];
        if (!options.length) err(`step ${s.id}: no options`);
        optionIds.set(s.id, seen(options, `step ${s.id} options`));
        const codes = new Map();
        for (const o of options) {
            const code = String(o.code !== undefined ? o.code : o.id);
            const key = code.toUpperCase();
            if (!code || code === '?' || code.includes(separator) || /\s/.test(code))
                err(`${s.id}.${o.id}: code "${code}" cannot be written in a model code`);
            if (codes.has(key))
                err(`${s.id}: duplicate code "${code}" (${codes.get(key)} and ${o.id})`);
            codes.set(key, o.id);
            texts(o.label, `${s.id}.${o.id}`);
            texts(o.desc, `${s.id}.${o.id} desc`, true);
            (o.parts || []).forEach((p, i) => texts(p.name, `${s.id}.${o.id} parts[${i}]`));
            if (o.discontinued) {
                const d = o.discontinued;
                if (!Catalog.isVersion(d.since))
                    err(`${s.id}.${o.id}: discontinued without a version "since"`);
                if (
                    d.successor !== undefined &&
                    !options.some((x) => String(x.id) === String(d.successor))
                ) {
                    err(`${s.id}.${o.id}: unknown successor "${d.successor}"`);
                }
                const succ = options.find((x) => String(x.id) === String(d.successor));
                if (succ && succ.discontinued)
                    err(`${s.id}.${o.id}: successor "${succ.id}" is discontinued too`);
            }
        }
        if (
            index > 0 &&
            s.join === '' &&
            options.some((a) =>
                options.some(
                    (b) => a !== b && String(b.code || b.id).startsWith(String(a.code || a.id)),
                ),
            )
        ) {
            err(`step ${s.id}: codes without a separator must not start with one another`);
        }
    });
    for (const r of json.retired || []) {
        if (!stepIds.has(r.step)) err(`retired ${r.step}.${r.id}: unknown step`);
        else if (optionIds.get(r.step).has(String(r.id)))
            err(`retired ${r.step}.${r.id}: still an option of the step`);
        texts(r.label, `retired ${r.step}.${r.id}`);
    }
    const derivedIds = seen(json.derived || [], 'derived');
    for (const d of json.derived || []) texts(d.label, `derived ${d.id}`);
    seen(json.rules || [], 'rules');

    function conditionIds(map, where) {
        for (const key of Object.keys(map || {})) {
            const values = Array.isArray(map[key]) ? map[key] : [map[key]];
            if (key.startsWith('req.')) {
                const req = requirements.find((r) => r.id === key.slice(4));
                if (!req) err(`${where}: unknown requirement "${key.slice(4)}"`);
                else if (req.kind === 'choice') {
                    for (const v of values)
                        if (!(req.options || []).some((o) => o.id === String(v)))
                            err(`${where}: unknown value "${v}" of ${key}`);
                }
            } else if (!stepIds.has(key)) {
                err(`${where}: unknown step "${key}"`);
            } else {
                const step = steps.find((s) => s.id === key);
                for (const v of values) {
                    const ok =
                        step.kind === 'range'
                            ? rangeHas(step, Number(v))
                            : optionIds.get(key).has(String(v));
                    if (!ok) err(`${where}: unknown option "${key}.${v}"`);
                }
            }
        }
    }
    for (const r of json.rules || []) {
        const where = `rule ${r.id}`;
        if (!['exclude', 'require', 'limit'].includes(r.kind))
            err(`${where}: unknown kind "${r.kind}"`);
        texts(r.title, where + ' title');
        texts(r.reason, where + ' reason');
        if (r.since !== undefined && !Catalog.isVersion(r.since)) err(`${where}: bad "since"`);
        conditionIds(r.kind === 'exclude' ? r.match : r.when, where);
        if (r.kind === 'require') conditionIds(r.then, where);
    }
    for (const [i, ex] of (json.examples || []).entries()) {
        for (const [stepId, optionId] of Object.entries(ex.choices || {})) {
            if (!stepIds.has(stepId)) {
                err(`example ${ex.code || i}: unknown step "${stepId}"`);
                continue;
            }
            const step = steps.find((s) => s.id === stepId);
            const ok =
                step.kind === 'range'
                    ? rangeHas(step, Number(optionId))
                    : optionIds.get(stepId).has(String(optionId));
            if (!ok) err(`example ${ex.code || i}: unknown option "${stepId}.${optionId}"`);
        }
    }
    void reqIds;
    void derivedIds;
    sizingTexts(json, texts);

    if (errors.length) return { errors };

    // ---- what the engine makes of it -----------------------------------------
    let cat;
    try {
        cat = Catalog.prepare(json);
    } catch (e) {
        errors.push(e.message);
        return { errors };
    }
    const empty = { choices: {}, reqs: {} };
    for (const step of cat.steps) {
        for (const o of step.active) {
            const st = Catalog.optionStatus(cat, empty, step.id, o.id);
            if (!st.available) err(`${step.id}.${o.id}: unreachable, no selection can include it`);
        }
    }
    for (const [i, ex] of cat.examples.entries()) {
        const name = `example ${ex.code || i}`;
        const decoded = Catalog.decodeCode(cat, ex.code || '', {});
        if (decoded.errors.length)
            err(
                `${name}: does not decode (${decoded.errors.map((e) => e.kind + (e.step ? ' ' + e.step : '')).join(', ')})`,
            );
        const expected = Object.fromEntries(
            Object.entries(ex.choices || {}).map(([k, v]) => [k, String(v)]),
        );
        const keys = new Set([...Object.keys(expected), ...Object.keys(decoded.choices)]);
        for (const k of keys) {
            if (expected[k] !== decoded.choices[k])
                err(`${name}: ${k} decodes to ${decoded.choices[k]}, expected ${expected[k]}`);
        }
        const built = Catalog.buildCode(cat, expected).text;
        if (built !== ex.code) err(`${name}: its choices build the code ${built}`);
    }
    checkPlaceholders(json, err);
    checkUnits(cat, err);
    checkFiniteDerived(cat, err, (msg) => notes.push(msg));
    return { errors, notes };
}

// Every text object of the catalog with the {placeholders} it may use.
function placeholderTexts(json) {
    const out = [];
    const add = (obj, where, allowed) => {
        if (!obj || typeof obj !== 'object') return;
        for (const [lang, text] of Object.entries(obj))
            if (typeof text === 'string') out.push({ text, where: `${where} (${lang})`, allowed });
    };
    const none = [];
    add(json.name, 'name', none);
    add(json.title, 'title', none);
    add(json.notice, 'notice', none);
    (json.history || []).forEach((h) => add(h.note, `history ${h.version}`, none));
    (json.documents || []).forEach((d, i) => add(d.label, `document ${d.id || i}`, none));
    for (const r of json.requirements || []) {
        add(r.label, `requirement ${r.id}`, none);
        add(r.help, `requirement ${r.id} help`, none);
        (r.options || []).forEach((o) => add(o.label, `requirement ${r.id}.${o.id}`, none));
    }
    const stepIds = (json.steps || []).map((s) => s.id);
    const partKeys = ['code', ...stepIds];
    const parts = (list, where) =>
        (list || []).forEach((p, i) => {
            if (typeof p.part === 'string')
                out.push({ text: p.part, where: `${where} parts[${i}] part`, allowed: partKeys });
            add(p.name, `${where} parts[${i}]`, none);
        });
    parts(json.baseParts, 'baseParts');
    for (const s of json.steps || []) {
        add(s.label, `step ${s.id}`, none);
        add(s.help, `step ${s.id} help`, none);
        for (const o of s.options || []) {
            add(o.label, `${s.id}.${o.id}`, none);
            add(o.desc, `${s.id}.${o.id} desc`, none);
            parts(o.parts, `${s.id}.${o.id}`);
        }
    }
    (json.retired || []).forEach((r) => add(r.label, `retired ${r.step}.${r.id}`, none));
    (json.derived || []).forEach((d) => add(d.label, `derived ${d.id}`, none));
    for (const r of json.rules || []) {
        add(r.title, `rule ${r.id} title`, none);
        const allowed =
            r.kind === 'limit'
                ? [
                      'value',
                      ...(r.max !== undefined ? ['max'] : []),
                      ...(r.min !== undefined ? ['min'] : []),
                  ]
                : none;
        add(r.reason, `rule ${r.id} reason`, allowed);
    }
    return out;
}

// A {name} the movie would show as it stands.
function checkPlaceholders(json, err) {
    for (const { text, where, allowed } of placeholderTexts(json)) {
        for (const m of text.matchAll(/\{([^{}\s]*)\}/g)) {
            if (!allowed.includes(m[1])) {
                err(
                    `${where}: unknown placeholder {${m[1]}}` +
                        (allowed.length
                            ? ` (known: ${allowed.map((a) => '{' + a + '}').join(' ')})`
                            : ' (this text takes none)'),
                );
            }
        }
    }
}

// The unit of what an expression names, when it names things with units: a number
// requirement, a derived value, a range step. null when nothing in it has a unit.
function expressionUnits(cat, expr) {
    const units = new Set();
    for (const name of expr.refs) {
        const { head, tail } = Model.parseName(name);
        let unit = '';
        if (head === 'req') unit = (cat.reqById.get(tail) || {}).unit || '';
        else if (head === 'derived') unit = (cat.derivedById.get(tail) || {}).unit || '';
        else if (tail === null) unit = (cat.stepById.get(head) || {}).unit || '';
        if (unit) units.add(unit);
    }
    return units;
}

// A limit may only compare values of one unit, and that is the rule's unit.
function checkUnits(cat, err) {
    for (const rule of cat.rules) {
        if (rule.kind !== 'limit') continue;
        const sides = [
            ['value', rule.value],
            ['max', rule.max],
            ['min', rule.min],
        ].filter(([, e]) => e);
        const seen = [];
        for (const [side, expr] of sides) {
            const units = expressionUnits(cat, expr);
            if (units.size > 1)
                err(
                    `rule ${rule.id}: ${side} "${expr.source}" mixes the units ${[...units].join(', ')}`,
                );
            if (units.size === 1) seen.push([side, [...units][0], expr.source]);
        }
        const units = new Set(seen.map((s) => s[1]));
        if (units.size > 1) {
            err(
                `rule ${rule.id}: compares values of different units: ${seen.map(([side, unit, src]) => `${side} "${src}" in ${unit}`).join(', ')}`,
            );
        } else if (units.size === 1 && rule.unit && !units.has(rule.unit)) {
            err(
                `rule ${rule.id}: its unit is ${rule.unit}, but it compares values in ${[...units][0]}`,
            );
        }
    }
}

// Every derived value must be a finite number for every combination of the options
// it depends on that no exclude rule forbids (number requirements it names at their
// bounds, choice requirements at each value). Options that give the same values to
// what it reads are tried once. The first combination that fails is named. Beyond
// MAX_COMBINATIONS an even spread of that many is tried, and a note says so.
const MAX_COMBINATIONS = 200000;
function checkFiniteDerived(cat, err, note) {
    for (const d of cat.derived) {
        const reads = namesRead(cat, d.expr);
        const steps = cat.steps.filter((s) => d.steps.has(s.id));
        const reqs = [...d.reqs].map((id) => cat.reqById.get(id));
        const excludes = cat.rules.filter(
            (r) => r.kind === 'exclude' && r.when.every((c) => c.stepId && d.steps.has(c.stepId)),
        );
        const reqValues = (r) =>
            r.kind === 'choice' ? r.options.map((o) => o.id) : [r.min, r.max];
        const distinct = (s) => {
            const names = reads.get(s.id) || [];
            // Options an exclude rule names stay apart: the rule may forbid one of them.
            const key = (o) =>
                names.map((n) => (n === null ? o.value : o.attrs[n])).join('|') +
                '|' +
                excludes
                    .map((r) => r.when.some((c) => c.stepId === s.id && c.values.includes(o.id)))
                    .join('');
            const seen = new Set();
            return s.active.filter((o) => !seen.has(key(o)) && seen.add(key(o)));
        };
        const domains = [
            ...steps.map((s) => distinct(s).map((o) => ['step', s.id, o.id])),
            ...reqs.map((r) => reqValues(r).map((v) => ['req', r.id, v])),
        ];
        const total = domains.reduce((n, dom) => n * dom.length, 1);
        const stride = total > MAX_COMBINATIONS ? Math.ceil(total / MAX_COMBINATIONS) : 1;
        if (stride > 1)
            note(
                `derived ${d.id}: ${total} combinations of what it reads; one in ${stride} of them was tried`,
            );
        const env = Model.envFor(cat, new Array(cat.steps.length).fill(null), {});
        Model.forEachCombination(
            domains.map((dom) => dom.length),
            (pick, n) => {
                if (n % stride) return true;
                const sel = { choices: {}, reqs: {} };
                domains.forEach((dom, i) => {
                    const [kind, id, v] = dom[pick[i]];
                    if (kind === 'step') sel.choices[id] = v;
                    else sel.reqs[id] = v;
                });
                if (
                    excludes.some((r) =>
                        r.when.every((c) => c.values.includes(sel.choices[c.stepId])),
                    )
                )
                    return true;
                let v;
                try {
                    // Only this value: working out every derived value per combination is slow.
                    env.assign.fill(null);
                    for (const [id, o] of Object.entries(sel.choices))
                        env.assign[cat.stepById.get(id).index] = cat.stepById.get(id).byId.get(o);
                    env.reqs = sel.reqs;
                    v = d.expr.evaluate(env.lookup);
                } catch (e) {
                    v = e.message;
                }
                if (typeof v === 'number' && Number.isFinite(v)) return true;
                const where = [
                    ...Object.entries(sel.choices).map(([s, o]) => `${s}=${o}`),
                    ...Object.entries(sel.reqs).map(([r, x]) => `req.${r}=${x}`),
                ].join(' ');
                err(`derived ${d.id}: not a finite number (${v}) for ${where}`);
                return false;
            },
        );
    }
}

// The attributes an expression reads at each step (null: a range step's value),
// through derived values too.
function namesRead(cat, expr, out = new Map()) {
    for (const name of expr.refs) {
        const { head, tail } = Model.parseName(name);
        if (head === 'req') continue;
        if (head === 'derived') namesRead(cat, cat.derivedById.get(tail).expr, out);
        else {
            if (!out.has(head)) out.set(head, []);
            if (!out.get(head).includes(tail)) out.get(head).push(tail);
        }
    }
    return out;
}

function rangeHas(step, v) {
    if (!Number.isFinite(v) || v < step.min || v > step.max) return false;
    const k = (v - step.min) / step.step;
    return Math.abs(k - Math.round(k)) < 1e-9;
}

function main(argv) {
    const file = argv[2];
    if (!file) {
        process.stderr.write('usage: check-catalog.js CATALOG.json\n');
        return 2;
    }
    let json;
    try {
        json = JSON.parse(fs.readFileSync(file, 'utf8'));
    } catch (e) {
        process.stderr.write(`${file}: ${e.message}\n`);
        return 1;
    }
    const { errors, notes } = checkCatalog(json);
    for (const e of errors) process.stderr.write(`${file}: ${e}\n`);
    if (!errors.length) {
        process.stdout.write(`${file}: catalog ${json.id} ${json.version} is fine\n`);
        for (const n of notes || []) process.stdout.write(`${file}: note: ${n}\n`);
        const worst = engineWorstAction(json);
        const slow = worst.cpuMs > 100 ? ' (slow: the page should answer within 100 ms)' : '';
        const stopped = worst.complete
            ? ''
            : ` (the walks stopped at their ${TIMING_BUDGET_MS / 1000} s bound after ${worst.actions} actions)`;
        process.stdout.write(
            `${file}: slowest action ${worst.cpuMs.toFixed(1)} ms of processor time (${worst.kind}, ${worst.ms.toFixed(1)} ms elapsed)${slow}${stopped}\n`,
        );
        for (const line of costlyRules(json)) process.stdout.write(`${file}: ${line}\n`);
    }
    return errors.length ? 1 : 0;
}

if (require.main === module) process.exitCode = main(process.argv);

module.exports = { checkCatalog, engineWorstAction, costlyRules };

// ---- how fast the engine answers on this catalog ------------------------------
// The slowest user action over a few seeded walks, so that a maker sees a catalog
// that makes the page slow before shipping it. Judged by processor time, which the
// machine's other work does not inflate. Not a fault: only reported.
function engineWorstAction(json) {
    const { timeUserActions } = require(path.join(__dirname, 'engine-timing.js'));
    // One walk on a copy first: the figure is the engine's, not the compiler's warming up.
    timeUserActions(Catalog.prepare(json), Catalog, {
        walks: 1,
        seed: 2,
        budgetMs: TIMING_BUDGET_MS / 3,
    });
    const cat = Catalog.prepare(json);
    const { times, complete } = timeUserActions(cat, Catalog, {
        walks: 4,
        seed: 1,
        budgetMs: TIMING_BUDGET_MS,
    });
    let worst = { kind: 'none', ms: 0, cpuMs: 0 };
    for (const t of times) if (t.cpuMs > worst.cpuMs) worst = t;
    return { ...worst, complete, actions: times.length };
}

// What makes a catalog slow: the rules whose tables hold the most combinations
// (the classes of options each tells apart at its steps, multiplied), named with
// their figures when they are large enough to matter.
function costlyRules(json) {
    const Availability = require(path.join(__dirname, '..', 'src', 'js', 'availability.js'));
    const eng = Catalog.createEngine(Catalog.prepare(json));
    const fmt = (n) => n.toLocaleString('en');
    return Availability.ruleCosts(eng)
        .filter((c) => c.combinations > COSTLY_COMBINATIONS)
        .slice(0, 5)
        .map(
            (c) =>
                `costly rule ${c.rule.id}: ${c.steps.map((s, i) => `${c.counts[i]} ${s}`).join(' x ')} = ${fmt(c.combinations)} combinations for each set of requirements it reads`,
        );
}

// ---- sizing texts ---------------------------------------------------------------
// The figures of limits, the curve's captions and the successors of retired options
// are shown to users: they need every language and must name what exists.
function sizingTexts(json, texts) {
    for (const r of json.rules || [])
        if (r.kind === 'limit') texts(r.figure, `rule ${r.id} figure`, true);
    const curve = json.sizing && json.sizing.curve;
    if (curve) {
        texts(curve.title, 'sizing curve title');
        texts(curve.yLabel, 'sizing curve yLabel', true);
    }
}
