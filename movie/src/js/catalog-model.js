// The catalog as data: reading and checking a catalog file into a prepared catalog
// that nothing writes to afterwards, selections over it, and how one rule judges
// a selection. Knows nothing about the page or the search.
(function (root, factory) {
    if (typeof module === 'object' && module.exports) {
        module.exports = factory(require('./expr.js'));
    } else {
        (root.BX = root.BX || {}).model = factory(root.BX.expr);
    }
})(typeof globalThis !== 'undefined' ? globalThis : this, function (Expr) {
    'use strict';

    class CatalogError extends Error {}

    // Numbers written into codes and data texts: plain decimal, no exponent.
    function numberText(n) {
        if (!Number.isFinite(n)) return '';
        const s = String(Math.round(n * 1e6) / 1e6);
        return s === '-0' ? '0' : s;
    }

    // "2.10" > "2.9": dotted versions compare part by part as integers.
    function compareVersions(a, b) {
        const pa = String(a)
            .split('.')
            .map((x) => parseInt(x, 10) || 0);
        const pb = String(b)
            .split('.')
            .map((x) => parseInt(x, 10) || 0);
        for (let i = 0; i < Math.max(pa.length, pb.length); i++) {
            const d = (pa[i] || 0) - (pb[i] || 0);
            if (d) return d < 0 ? -1 : 1;
        }
        return 0;
    }

    function isVersion(v) {
        return typeof v === 'string' && /^\d+(\.\d+)*$/.test(v);
    }

    // Full-width letters, digits and dashes as typed with a Japanese input method,
    // as their ASCII counterparts; runs of spaces (full-width too) as one space.
    function halfWidth(text) {
        return String(text)
            .replace(/[\uFF01-\uFF5E]/g, (c) => String.fromCharCode(c.charCodeAt(0) - 0xfee0))
            .replace(/[\u2010-\u2015\u2212\u30FC\uFF70]/g, '-')
            .replace(/[\s\u3000]+/g, ' ');
    }

    function normalizeCodeInput(text) {
        return halfWidth(text).replace(/ /g, '').toUpperCase();
    }

    // A code as typed, for decoding: spaces between segments stand for the
    // separator ("TNR 40 10" is "TNR-40-10"); around a separator or the prefix
    // they are dropped.
    function normalizeCode(cat, input) {
        const sep = cat.separator;
        const esc = (x) => x.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
        let t = halfWidth(input).trim().toUpperCase();
        if (sep) {
            t = t.replace(new RegExp(' ?' + esc(sep) + ' ?', 'g'), sep);
            const prefix = cat.prefix.toUpperCase();
            if (prefix && t.startsWith(prefix + ' ')) t = prefix + t.slice(prefix.length + 1);
            t = t.replace(/ /g, sep);
        }
        return t.replace(/ /g, '');
    }

    // A name in an expression: "step", "step.attr", "req.id" or "derived.id".
    function parseName(name) {
        const dot = name.indexOf('.');
        return dot < 0
            ? { head: name, tail: null }
            : { head: name.slice(0, dot), tail: name.slice(dot + 1) };
    }

    // A range step's values are options like any other; this many of them is
    // far beyond a real series (1 mm steps over 2 m are 2,001).
    const RANGE_VALUES = 100000;

    function prepare(json) {
        if (!json || typeof json !== 'object') throw new CatalogError('catalog is not an object');
        if (json.format !== 1) throw new CatalogError('unsupported catalog format ' + json.format);
        if (typeof json.id !== 'string' || !json.id) throw new CatalogError('catalog id missing');
        if (!isVersion(json.version))
            throw new CatalogError('catalog version missing or malformed');
        if (!Array.isArray(json.steps) || json.steps.length === 0) {
            throw new CatalogError('catalog has no steps');
        }
        const cat = {
            raw: json,
            id: json.id,
            version: json.version,
            languages: json.languages || ['en'],
            name: json.name || {},
            title: json.title || json.name || {},
            prefix: (json.code && json.code.prefix) || '',
            separator: (json.code && json.code.separator) || '-',
            documents: json.documents || [],
            history: json.history || [],
            retired: json.retired || [],
            notice: json.notice || {},
            baseParts: json.baseParts || [],
            examples: json.examples || [],
            steps: [],
            stepById: new Map(),
            requirements: [],
            reqById: new Map(),
            derived: [],
            derivedById: new Map(),
            rules: [],
        };

        for (const r of json.requirements || []) {
            if (cat.reqById.has(r.id)) throw new CatalogError(`duplicate requirement "${r.id}"`);
            const req = {
                id: r.id,
                kind: r.kind === 'choice' ? 'choice' : 'number',
                unit: r.unit || '',
                min: r.min,
                max: r.max,
                label: r.label || {},
                help: r.help || {},
                options: r.options || [],
            };
            // A choice whose options all carry a number can be used in expressions.
            if (
                req.kind === 'choice' &&
                req.options.length &&
                req.options.every((o) => typeof o.value === 'number')
            ) {
                req.values = new Map(req.options.map((o) => [String(o.id), o.value]));
            }
            cat.requirements.push(req);
            cat.reqById.set(req.id, req);
        }

        json.steps.forEach((s, index) => {
            if (typeof s.id !== 'string' || !s.id)
                throw new CatalogError(`step ${index + 1} has no id`);
            if (cat.stepById.has(s.id)) throw new CatalogError(`duplicate step "${s.id}"`);
            const step = {
                id: s.id,
                index,
                kind: s.kind === 'range' ? 'range' : 'list',
                join: index === 0 ? '' : typeof s.join === 'string' ? s.join : cat.separator,
                unit: s.unit || '',
                label: s.label || {},
                help: s.help || {},
                options: [],
                byId: new Map(),
            };
            if (step.kind === 'range') {
                if (!(s.step > 0) || !(s.max >= s.min)) {
                    throw new CatalogError(`range step "${s.id}" needs min <= max and step > 0`);
                }
                const count = Math.floor((s.max - s.min) / s.step + 1e-9) + 1;
                if (count > RANGE_VALUES)
                    throw new CatalogError(
                        `range step "${s.id}" has ${count} values, more than ${RANGE_VALUES}`,
                    );
                for (let k = 0; k < count; k++) {
                    const v = Math.round((s.min + k * s.step) * 1e6) / 1e6;
                    const text = numberText(v);
                    step.options.push({
                        id: text,
                        code: text,
                        value: v,
                        attrs: {},
                        parts: [],
                        range: true,
                    });
                }
            } else {
                for (const o of s.options || []) {
                    step.options.push({
                        id: String(o.id),
                        code: String(o.code !== undefined ? o.code : o.id),
                        label: o.label || {},
                        desc: o.desc || {},
                        attrs: o.attrs || {},
                        value: typeof o.value === 'number' ? o.value : undefined,
                        parts: o.parts || [],
                        discontinued: o.discontinued || null,
                    });
                }
            }
            step.options.forEach((o, k) => (o.index = k));
            for (const o of step.options) {
                if (step.byId.has(o.id))
                    throw new CatalogError(`duplicate option "${o.id}" in step "${s.id}"`);
                o.step = step;
                step.byId.set(o.id, o);
            }
            if (step.options.length === 0) throw new CatalogError(`step "${s.id}" has no options`);
            step.active = step.options.filter((o) => !o.discontinued);
            cat.steps.push(step);
            cat.stepById.set(step.id, step);
        });
        for (const r of cat.retired) {
            const step = cat.stepById.get(r.step);
            if (step && r.successor !== undefined && !step.byId.has(String(r.successor))) {
                throw new CatalogError(
                    `successor "${r.successor}" of the retired "${r.step}.${r.id}" is unknown`,
                );
            }
        }
        for (const step of cat.steps) {
            for (const o of step.options) {
                if (o.discontinued && o.discontinued.successor !== undefined) {
                    const succ = step.byId.get(String(o.discontinued.successor));
                    if (!succ) {
                        throw new CatalogError(
                            `successor "${o.discontinued.successor}" of "${step.id}.${o.id}" is unknown`,
                        );
                    }
                    o.successor = succ;
                }
            }
        }

        // Names in expressions: "step" (value of a range option), "step.attr",
        // "req.id", "derived.id". Each resolves, once, to what it depends on and a
        // function of the environment; the engine and the checks read them from here.
        const names = new Map();
        function resolver(name) {
            if (names.has(name)) return names.get(name);
            const { head, tail } = parseName(name);
            let r;
            if (head === 'req') {
                const req = cat.reqById.get(tail);
                if (!req || (req.kind !== 'number' && !req.values))
                    throw new CatalogError(`unknown number requirement "${tail}"`);
                const values = req.values;
                // Not entered is no number, so that given() can stand in for it.
                const fn = values
                    ? (env) =>
                          values.has(String(env.reqs[tail]))
                              ? values.get(String(env.reqs[tail]))
                              : NaN
                    : (env) => (reqEntered(env.reqs, tail) ? Number(env.reqs[tail]) : NaN);
                r = { steps: [], reqs: [tail], optional: [], fn };
            } else if (head === 'derived') {
                const d = cat.derivedById.get(tail);
                if (!d)
                    throw new CatalogError(
                        `unknown derived value "${tail}" (define it before use)`,
                    );
                r = {
                    steps: [...d.steps],
                    reqs: [...d.reqs],
                    optional: [...d.optional],
                    slot: cat.derived.indexOf(d),
                    fn: (env) => d.expr.evaluate(env.lookup),
                };
            } else {
                const step = cat.stepById.get(head);
                if (!step) throw new CatalogError(`unknown step "${head}"`);
                const idx = step.index;
                if (tail === null) {
                    if (!step.options.every((o) => typeof o.value === 'number')) {
                        throw new CatalogError(
                            `step "${head}" has no numeric value; name an attribute`,
                        );
                    }
                    r = {
                        steps: [head],
                        reqs: [],
                        optional: [],
                        fn: (env) => env.assign[idx].value,
                    };
                } else {
                    const missing = step.active.filter((o) => typeof o.attrs[tail] !== 'number');
                    if (missing.length) {
                        throw new CatalogError(
                            `attribute "${tail}" missing on ${head}: ${missing.map((o) => o.id).join(', ')}`,
                        );
                    }
                    r = {
                        steps: [head],
                        reqs: [],
                        optional: [],
                        fn: (env) => env.assign[idx].attrs[tail],
                    };
                }
            }
            names.set(name, r);
            return r;
        }
        cat.names = names;
        function compileWithDeps(source, where) {
            let c;
            try {
                // A requirement is one number for the whole selection.
                c = Expr.compile(source, (name) => name.startsWith('req.'));
            } catch (e) {
                throw new CatalogError(`${where}: ${e.message}`);
            }
            const steps = new Set();
            const reqs = new Set();
            const optional = new Set();
            for (const name of c.refs) {
                let r;
                try {
                    r = resolver(name);
                } catch (e) {
                    throw new CatalogError(`${where}: ${e.message}`);
                }
                r.steps.forEach((s) => steps.add(s));
                const soft = c.optional.includes(name);
                r.reqs.forEach((q) => (soft ? optional : reqs).add(q));
                r.optional.forEach((q) => optional.add(q));
            }
            for (const q of reqs) optional.delete(q);
            return { expr: c, steps, reqs, optional };
        }

        for (const d of json.derived || []) {
            if (cat.derivedById.has(d.id))
                throw new CatalogError(`duplicate derived value "${d.id}"`);
            const { expr, steps, reqs, optional } = compileWithDeps(d.expr, `derived "${d.id}"`);
            const dv = {
                id: d.id,
                unit: d.unit || '',
                label: d.label || {},
                hidden: d.hidden === true,
                expr,
                steps,
                reqs,
                optional,
            };
            cat.derived.push(dv);
            cat.derivedById.set(dv.id, dv);
        }

        function conditions(map, where) {
            const out = [];
            for (const key of Object.keys(map || {})) {
                const values = (Array.isArray(map[key]) ? map[key] : [map[key]]).map(String);
                if (key.startsWith('req.')) {
                    const id = key.slice(4);
                    const req = cat.reqById.get(id);
                    if (!req) throw new CatalogError(`${where}: unknown requirement "${id}"`);
                    if (req.kind === 'choice') {
                        for (const v of values) {
                            if (!req.options.some((o) => o.id === v)) {
                                throw new CatalogError(
                                    `${where}: unknown value "${v}" of requirement "${id}"`,
                                );
                            }
                        }
                    }
                    out.push({ req: id, values });
                } else {
                    const step = cat.stepById.get(key);
                    if (!step) throw new CatalogError(`${where}: unknown step "${key}"`);
                    for (const v of values) {
                        if (!step.byId.has(v))
                            throw new CatalogError(`${where}: unknown option "${key}.${v}"`);
                    }
                    out.push({ step: step.index, stepId: key, values });
                }
            }
            return out;
        }

        for (const r of json.rules || []) {
            const where = `rule "${r.id}"`;
            const kind = r.kind;
            if (!['exclude', 'require', 'limit'].includes(kind)) {
                throw new CatalogError(`${where}: unknown kind "${kind}"`);
            }
            const rule = {
                id: r.id,
                kind,
                since: r.since || null,
                title: r.title || {},
                reason: r.reason || {},
                figure: r.figure || r.title || {},
                // A notice shows its figures but rules nothing out.
                notice: kind === 'limit' && r.notice === true,
                unit: r.unit || '',
                when: conditions(kind === 'exclude' ? r.match : r.when, where),
                then: kind === 'require' ? conditions(r.then, where) : [],
                steps: new Set(),
                // Requirements it waits for, and every requirement it reads.
                reqs: new Set(),
                inputs: new Set(),
            };
            if (kind === 'exclude' && rule.when.length < 1)
                throw new CatalogError(`${where}: empty match`);
            if (kind === 'require' && rule.then.length < 1)
                throw new CatalogError(`${where}: empty then`);
            for (const c of [...rule.when, ...rule.then]) {
                if (c.req) rule.reqs.add(c.req);
                else rule.steps.add(c.stepId);
            }
            if (kind === 'limit') {
                if (r.value === undefined || (r.max === undefined && r.min === undefined)) {
                    throw new CatalogError(`${where}: a limit needs value and max or min`);
                }
                for (const key of ['value', 'max', 'min']) {
                    if (r[key] === undefined) continue;
                    const c = compileWithDeps(r[key], where);
                    rule[key] = c.expr;
                    c.steps.forEach((s) => rule.steps.add(s));
                    c.reqs.forEach((q) => rule.reqs.add(q));
                    c.optional.forEach((q) => rule.inputs.add(q));
                }
            }
            rule.reqs.forEach((q) => rule.inputs.add(q));
            rule.stepIdx = [...rule.steps].map((s) => cat.stepById.get(s).index);
            cat.rules.push(rule);
        }
        cat.rulesByStep = cat.steps.map((s) => cat.rules.filter((r) => r.steps.has(s.id)));

        // Which limits count for the recommendation and how far they may be used
        // before the page warns.
        const sizing = json.sizing || {};
        const limitRule = (id, where) => {
            const rule = cat.rules.find((r) => r.id === id);
            if (!rule || rule.kind !== 'limit')
                throw new CatalogError(`sizing ${where}: "${id}" is not a limit rule`);
            return rule;
        };
        // The curve: a capability over one number requirement, with the operating
        // point the requirements ask for.
        let curve = null;
        if (sizing.curve) {
            const c = sizing.curve;
            const x = cat.reqById.get(c.x);
            if (!x || x.kind !== 'number')
                throw new CatalogError(`sizing curve: "${c.x}" is not a number requirement`);
            const compiled = {};
            for (const key of ['xMax', 'y', 'point']) {
                if (c[key] === undefined) throw new CatalogError(`sizing curve: "${key}" missing`);
                compiled[key] = compileWithDeps(c[key], `sizing curve ${key}`);
            }
            curve = {
                title: c.title || {},
                yLabel: c.yLabel || c.title || {},
                x,
                unit: c.unit || '',
                ...compiled,
            };
        }
        cat.sizing = {
            curve,
            warn: typeof sizing.warn === 'number' ? sizing.warn : 90,
            recommend: (sizing.recommend || []).map((id) => limitRule(id, 'recommend')),
            compare: (sizing.compare || []).map((id) => {
                if (!cat.stepById.has(id))
                    throw new CatalogError(`sizing compare: unknown step "${id}"`);
                return cat.stepById.get(id);
            }),
        };
        return freeze(cat, json);
    }

    // A prepared catalog is read by everyone and written by no one.

    function freeze(x, skip) {
        if (x === null || typeof x !== 'object' || x === skip || Object.isFrozen(x)) return x;
        Object.freeze(x);
        if (x instanceof Map || x instanceof Set) {
            for (const v of x.values()) freeze(v, skip);
        } else {
            for (const v of Object.values(x)) freeze(v, skip);
        }
        return x;
    }

    // Everything the engine works out for a catalog lives here, never on the
    // catalog: two engines, or an engine and a test's reference, cannot change

    // ---- selections -------------------------------------------------------

    // A selection: { choices: { stepId: optionId }, reqs: { reqId: number|string } }.
    // Internally an assignment is an array of option objects (or null) by step index.
    function toAssign(cat, choices, upTo) {
        const a = new Array(cat.steps.length).fill(null);
        for (const step of cat.steps) {
            if (upTo !== undefined && step.index >= upTo) break;
            const id = choices && choices[step.id];
            if (id !== undefined && id !== null) a[step.index] = step.byId.get(String(id)) || null;
        }
        return a;
    }

    // What expressions read: the options by step index and the requirements.
    // Derived values read one another many times over; within one outermost
    // lookup the choices cannot change, so each is worked out once there. With
    // a memo (derivedMemo, for these requirements) a derived value is kept across
    // lookups and assignments, keyed by the options of the steps it reads: a table
    // over five steps works out what reads two of them once per pair.
    function envFor(cat, assign, reqs, memo) {
        const env = { assign, reqs: reqs || {} };
        const n = cat.derived.length;
        const values = new Float64Array(n);
        const stamps = new Uint32Array(n);
        let stamp = 1;
        let depth = 0;
        const plain = (r, slot) => {
            let v;
            if (depth > 0) {
                if (stamps[slot] === stamp) return values[slot];
                depth++;
                v = r.fn(env);
                depth--;
            } else {
                stamp++;
                depth = 1;
                try {
                    v = r.fn(env);
                } finally {
                    depth = 0;
                }
            }
            values[slot] = v;
            stamps[slot] = stamp;
            return v;
        };
        env.lookup = (name) => {
            const r = cat.names.get(name);
            const slot = r.slot;
            if (slot === undefined) return r.fn(env);
            if (!memo) return plain(r, slot);
            const idx = memo.steps[slot];
            const strides = memo.strides[slot];
            let key = 0;
            for (let j = 0; j < idx.length; j++) {
                const o = assign[idx[j]];
                if (!o) return plain(r, slot);
                key += o.index * strides[j];
            }
            const known = memo.maps[slot].get(key);
            if (known !== undefined) return known;
            const v = r.fn(env);
            if (memo.size >= MEMO_LIMIT) {
                memo.maps.forEach((m) => m.clear());
                memo.size = 0;
            }
            memo.maps[slot].set(key, v);
            memo.size++;
            return v;
        };
        return env;
    }

    // Derived values kept for one set of requirements (see envFor).
    const MEMO_LIMIT = 1 << 18;
    function derivedMemo(cat) {
        const steps = [];
        const strides = [];
        for (const d of cat.derived) {
            const idx = [...d.steps].map((id) => cat.stepById.get(id).index);
            let stride = 1;
            const st = idx.map((i) => {
                const s = stride;
                stride *= cat.steps[i].options.length;
                return s;
            });
            steps.push(idx);
            strides.push(st);
        }
        return { steps, strides, maps: cat.derived.map(() => new Map()), size: 0 };
    }

    function reqEntered(reqs, id) {
        return reqs && reqs[id] !== undefined && reqs[id] !== null && reqs[id] !== '';
    }

    const EPS = 1e-9;

    // One bound of a limit: is it kept, and how much of it the value uses (100 % =
    // at the bound; no number when either side is none).
    function judgeBound(bound, value, limit) {
        return {
            bound,
            value,
            limit,
            ok: boundKept(bound, value, limit),
            pct: boundPct(bound, value, limit),
        };
    }
    function boundKept(bound, value, limit) {
        return bound === 'max' ? value <= limit + EPS : value >= limit - EPS;
    }
    function boundPct(bound, value, limit) {
        return bound === 'max' ? (value / limit) * 100 : (limit / value) * 100;
    }

    // Every bound of a limit rule, for what the environment gives.
    function limitBounds(rule, env) {
        const value = rule.value.evaluate(env.lookup);
        const out = [];
        for (const bound of ['max', 'min'])
            if (rule[bound]) out.push(judgeBound(bound, value, rule[bound].evaluate(env.lookup)));
        return out;
    }

    // Every combination of one index per list of the given lengths, the last
    // fastest: fn(digits, n) with n counting from 0; fn returning false stops it.
    function forEachCombination(counts, fn) {
        if (counts.some((k) => k === 0)) return;
        const digit = new Array(counts.length).fill(0);
        for (let n = 0; ; n++) {
            if (fn(digit, n) === false) return;
            let p = counts.length - 1;
            while (p >= 0 && ++digit[p] === counts[p]) digit[p--] = 0;
            if (p < 0) return;
        }
    }

    function isEmptySelection(sel) {
        return (
            Object.keys(sel.choices || {}).length === 0 &&
            !Object.keys(sel.reqs || {}).some((k) => reqEntered(sel.reqs, k)) &&
            !(sel.notes && sel.notes.length)
        );
    }

    // 'na' (does not apply), 'open' (needs a step not yet assigned), 'ok', or a
    // failure { fail: true, value, limit }.
    function ruleStatus(cat, rule, env, skip) {
        if (skip && skip.includes(rule)) return 'na';
        const { assign, reqs } = env;
        for (const q of rule.reqs) if (!reqEntered(reqs, q)) return 'na';
        let open = false;
        for (const c of rule.when) {
            if (c.req !== undefined) {
                if (!c.values.includes(String(reqs[c.req]))) return 'na';
            } else {
                const o = assign[c.step];
                if (!o) open = true;
                else if (!c.values.includes(o.id)) return 'na';
            }
        }
        if (open) return 'open';
        for (const i of rule.stepIdx) if (!assign[i]) return 'open';
        if (rule.kind === 'exclude') return { fail: true };
        if (rule.kind === 'require') {
            for (const c of rule.then) {
                if (c.req !== undefined) {
                    if (!c.values.includes(String(reqs[c.req]))) return { fail: true };
                } else if (!c.values.includes(assign[c.step].id)) {
                    return { fail: true };
                }
            }
            return 'ok';
        }
        if (rule.notice) return 'ok';
        for (const b of limitBounds(rule, env))
            if (!b.ok) return { fail: true, value: b.value, limit: b.limit, bound: b.bound };
        return 'ok';
    }

    return {
        CatalogError,
        prepare,
        numberText,
        compareVersions,
        isVersion,
        halfWidth,
        normalizeCodeInput,
        normalizeCode,
        reqEntered,
        toAssign,
        parseName,
        envFor,
        derivedMemo,
        ruleStatus,
        judgeBound,
        boundKept,
        boundPct,
        limitBounds,
        forEachCombination,
        isEmptySelection,
    };
});
