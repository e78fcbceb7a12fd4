// The catalog engine: which options are available for a selection and why not,
// model codes built from choices and choices decoded from codes, derived values,
// specifications and the parts list. Knows nothing about the page.
(function (root, factory) {
    if (typeof module === 'object' && module.exports) {
        module.exports = factory(require('./expr.js'));
    } else {
        (root.BX = root.BX || {}).catalog = factory(root.BX.expr);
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
        const pa = String(a).split('.').map((x) => parseInt(x, 10) || 0);
        const pb = String(b).split('.').map((x) => parseInt(x, 10) || 0);
        for (let i = 0; i < Math.max(pa.length, pb.length); i++) {
            const d = (pa[i] || 0) - (pb[i] || 0);
            if (d) return d < 0 ? -1 : 1;
        }
        return 0;
    }

    function isVersion(v) {
        return typeof v === 'string' && /^\d+(\.\d+)*$/.test(v);
    }

    // Full-width letters, digits and dashes as typed with a Japanese input method.
    function normalizeCodeInput(text) {
        return String(text)
            .replace(/[\uFF01-\uFF5E]/g, (c) => String.fromCharCode(c.charCodeAt(0) - 0xfee0))
            .replace(/[\u2010-\u2015\u2212\u30FC\uFF70]/g, '-')
            .replace(/[\s\u3000]+/g, '')
            .toUpperCase();
    }

    // A code as typed, for decoding: spaces between segments stand for the
    // separator ("TNR 40 10" is "TNR-40-10"); around a separator or the prefix
    // they are dropped.
    function normalizeCode(cat, input) {
        const sep = cat.separator;
        const esc = (x) => x.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
        let t = String(input)
            .replace(/[\uFF01-\uFF5E]/g, (c) => String.fromCharCode(c.charCodeAt(0) - 0xfee0))
            .replace(/[\u2010-\u2015\u2212\u30FC\uFF70]/g, '-')
            .replace(/[\s\u3000]+/g, ' ')
            .trim()
            .toUpperCase();
        if (sep) {
            t = t.replace(new RegExp(' ?' + esc(sep) + ' ?', 'g'), sep);
            const prefix = cat.prefix.toUpperCase();
            if (prefix && t.startsWith(prefix + ' ')) t = prefix + t.slice(prefix.length + 1);
            t = t.replace(/ /g, sep);
        }
        return t.replace(/ /g, '');
    }

    function prepare(json) {
        if (!json || typeof json !== 'object') throw new CatalogError('catalog is not an object');
        if (json.format !== 1) throw new CatalogError('unsupported catalog format ' + json.format);
        if (typeof json.id !== 'string' || !json.id) throw new CatalogError('catalog id missing');
        if (!isVersion(json.version)) throw new CatalogError('catalog version missing or malformed');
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
            if (req.kind === 'choice' && req.options.length && req.options.every((o) => typeof o.value === 'number')) {
                req.values = new Map(req.options.map((o) => [String(o.id), o.value]));
            }
            cat.requirements.push(req);
            cat.reqById.set(req.id, req);
        }

        json.steps.forEach((s, index) => {
            if (typeof s.id !== 'string' || !s.id) throw new CatalogError(`step ${index + 1} has no id`);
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
                if (count > 500) throw new CatalogError(`range step "${s.id}" has too many values`);
                for (let k = 0; k < count; k++) {
                    const v = Math.round((s.min + k * s.step) * 1e6) / 1e6;
                    const text = numberText(v);
                    step.options.push({ id: text, code: text, value: v, attrs: {}, parts: [], range: true });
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
                if (step.byId.has(o.id)) throw new CatalogError(`duplicate option "${o.id}" in step "${s.id}"`);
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
                throw new CatalogError(`successor "${r.successor}" of the retired "${r.step}.${r.id}" is unknown`);
            }
        }
        for (const step of cat.steps) {
            for (const o of step.options) {
                if (o.discontinued && o.discontinued.successor !== undefined) {
                    const succ = step.byId.get(String(o.discontinued.successor));
                    if (!succ) {
                        throw new CatalogError(`successor "${o.discontinued.successor}" of "${step.id}.${o.id}" is unknown`);
                    }
                    o.successor = succ;
                }
            }
        }

        // Names in expressions: "step" (value of a range option), "step.attr",
        // "req.id", "derived.id". Each resolves to a function of the environment.
        const resolvers = new Map();
        function resolver(name) {
            if (resolvers.has(name)) return resolvers.get(name);
            const dot = name.indexOf('.');
            const head = dot < 0 ? name : name.slice(0, dot);
            const tail = dot < 0 ? null : name.slice(dot + 1);
            let r;
            if (head === 'req') {
                const req = cat.reqById.get(tail);
                if (!req || (req.kind !== 'number' && !req.values)) throw new CatalogError(`unknown number requirement "${tail}"`);
                r = { steps: [], reqs: [tail], fn: (env) => env.reqs[tail] };
            } else if (head === 'derived') {
                const d = cat.derivedById.get(tail);
                if (!d) throw new CatalogError(`unknown derived value "${tail}" (define it before use)`);
                r = { steps: [...d.steps], reqs: [...d.reqs], fn: (env) => d.expr.evaluate(env.lookup) };
            } else {
                const step = cat.stepById.get(head);
                if (!step) throw new CatalogError(`unknown step "${head}"`);
                const idx = step.index;
                if (tail === null) {
                    if (!step.options.every((o) => typeof o.value === 'number')) {
                        throw new CatalogError(`step "${head}" has no numeric value; name an attribute`);
                    }
                    r = { steps: [head], reqs: [], fn: (env) => env.assign[idx].value };
                } else {
                    const missing = step.active.filter((o) => typeof o.attrs[tail] !== 'number');
                    if (missing.length) {
                        throw new CatalogError(`attribute "${tail}" missing on ${head}: ${missing.map((o) => o.id).join(', ')}`);
                    }
                    r = { steps: [head], reqs: [], fn: (env) => env.assign[idx].attrs[tail] };
                }
            }
            resolvers.set(name, r);
            return r;
        }
        function compileWithDeps(source, where) {
            let c;
            try {
                c = Expr.compile(source);
            } catch (e) {
                throw new CatalogError(`${where}: ${e.message}`);
            }
            const steps = new Set();
            const reqs = new Set();
            for (const name of c.refs) {
                let r;
                try {
                    r = resolver(name);
                } catch (e) {
                    throw new CatalogError(`${where}: ${e.message}`);
                }
                r.steps.forEach((s) => steps.add(s));
                r.reqs.forEach((q) => reqs.add(q));
            }
            return { expr: c, steps, reqs };
        }

        for (const d of json.derived || []) {
            if (cat.derivedById.has(d.id)) throw new CatalogError(`duplicate derived value "${d.id}"`);
            const { expr, steps, reqs } = compileWithDeps(d.expr, `derived "${d.id}"`);
            const dv = { id: d.id, unit: d.unit || '', label: d.label || {}, hidden: d.hidden === true, expr, steps, reqs };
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
                                throw new CatalogError(`${where}: unknown value "${v}" of requirement "${id}"`);
                            }
                        }
                    }
                    out.push({ req: id, values });
                } else {
                    const step = cat.stepById.get(key);
                    if (!step) throw new CatalogError(`${where}: unknown step "${key}"`);
                    for (const v of values) {
                        if (!step.byId.has(v)) throw new CatalogError(`${where}: unknown option "${key}.${v}"`);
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
                unit: r.unit || '',
                when: conditions(kind === 'exclude' ? r.match : r.when, where),
                then: kind === 'require' ? conditions(r.then, where) : [],
                steps: new Set(),
                reqs: new Set(),
            };
            if (kind === 'exclude' && rule.when.length < 1) throw new CatalogError(`${where}: empty match`);
            if (kind === 'require' && rule.then.length < 1) throw new CatalogError(`${where}: empty then`);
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
                }
            }
            rule.stepIdx = [...rule.steps].map((s) => cat.stepById.get(s).index);
            cat.rules.push(rule);
        }
        cat.rulesByStep = cat.steps.map((s) => cat.rules.filter((r) => r.steps.has(s.id)));

        // Which limits count for the recommendation and how far they may be used
        // before the page warns.
        const sizing = json.sizing || {};
        const limitRule = (id, where) => {
            const rule = cat.rules.find((r) => r.id === id);
            if (!rule || rule.kind !== 'limit') throw new CatalogError(`sizing ${where}: "${id}" is not a limit rule`);
            return rule;
        };
        // The curve: a capability over one number requirement, with the operating
        // point the requirements ask for.
        let curve = null;
        if (sizing.curve) {
            const c = sizing.curve;
            const x = cat.reqById.get(c.x);
            if (!x || x.kind !== 'number') throw new CatalogError(`sizing curve: "${c.x}" is not a number requirement`);
            const compiled = {};
            for (const key of ['xMax', 'y', 'point']) {
                if (c[key] === undefined) throw new CatalogError(`sizing curve: "${key}" missing`);
                compiled[key] = compileWithDeps(c[key], `sizing curve ${key}`);
            }
            curve = { title: c.title || {}, yLabel: c.yLabel || c.title || {}, x, unit: c.unit || '', ...compiled };
        }
        cat.sizing = {
            curve,
            warn: typeof sizing.warn === 'number' ? sizing.warn : 90,
            recommend: (sizing.recommend || []).map((id) => limitRule(id, 'recommend')),
            compare: (sizing.compare || []).map((id) => {
                if (!cat.stepById.has(id)) throw new CatalogError(`sizing compare: unknown step "${id}"`);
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
    // each other's answers.
    class Engine {
        constructor(cat) {
            this.cat = cat;
            this.lookup = null;
            this.reads = new Map();
            this.shapes = new Map();
            this.classes = null;
            this.tables = new Map();
            this.models = new Map();
            this.values = new Map();
        }
    }

    // The page's one engine per catalog; an engine passed in is used as it is.
    const engines = new WeakMap();
    function engineOf(cat) {
        if (cat instanceof Engine) return cat;
        let eng = engines.get(cat);
        if (!eng) {
            eng = new Engine(cat);
            engines.set(cat, eng);
        }
        return eng;
    }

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

    function lookupFor(eng) {
        const cat = eng.cat;
        if (!eng.lookup) {
            const cache = new Map();
            eng.lookup = (env, name) => {
                let fn = cache.get(name);
                if (!fn) {
                    fn = resolveRuntime(cat, name);
                    cache.set(name, fn);
                }
                return fn(env);
            };
        }
        return eng.lookup;
    }
    function resolveRuntime(cat, name) {
        const dot = name.indexOf('.');
        const head = dot < 0 ? name : name.slice(0, dot);
        const tail = dot < 0 ? null : name.slice(dot + 1);
        if (head === 'req') {
            const values = cat.reqById.get(tail).values;
            if (values) return (env) => (values.has(String(env.reqs[tail])) ? values.get(String(env.reqs[tail])) : NaN);
            return (env) => Number(env.reqs[tail]);
        }
        if (head === 'derived') {
            const d = cat.derivedById.get(tail);
            return (env) => d.expr.evaluate(env.lookup);
        }
        const idx = cat.stepById.get(head).index;
        if (tail === null) return (env) => env.assign[idx].value;
        return (env) => env.assign[idx].attrs[tail];
    }
    function envFor(eng, assign, reqs) {
        const cat = eng.cat;
        const lookup = lookupFor(eng);
        const env = { assign, reqs: reqs || {} };
        env.lookup = (name) => lookup(env, name);
        return env;
    }

    function reqEntered(reqs, id) {
        return reqs && reqs[id] !== undefined && reqs[id] !== null && reqs[id] !== '';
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
        const value = rule.value.evaluate(env.lookup);
        const eps = 1e-9;
        if (rule.max) {
            const max = rule.max.evaluate(env.lookup);
            if (!(value <= max + eps)) return { fail: true, value, limit: max, bound: 'max' };
        }
        if (rule.min) {
            const min = rule.min.evaluate(env.lookup);
            if (!(value >= min - eps)) return { fail: true, value, limit: min, bound: 'min' };
        }
        return 'ok';
    }

    // ---- availability engine ----------------------------------------------
    //
    // For one set of requirements the rules are a constraint problem over the
    // steps. Each rule becomes a table of the combinations it allows, built over
    // classes of options it cannot tell apart (same membership in its conditions,
    // same attributes and values it reads), so a limit and the derived values in
    // it are computed once per distinct combination, never per option tuple.
    // Options that no rule can tell apart form one class of the whole problem.
    // Whether a partial choice can be completed is then decided by arc consistency
    // over these tables, with a search only where that does not settle it; every
    // decision is kept, keyed by the classes fixed and the rules left out. A
    // failed decision also records the rules that removed anything on the way:
    // only those can be to blame, which is what the explanations start from.

    const MODEL_LIMIT = 16;
    const DECISION_LIMIT = 20000;
    const TABLE_LIMIT = 256;

    function requirementsKey(cat, reqs) {
        return cat.requirements.map((q) => (reqEntered(reqs, q.id) ? 'v' + String(reqs[q.id]) : '-')).join('\u0001');
    }

    // What a rule reads at each step: the value lists of its conditions and the
    // names its expressions use there (through derived values too; '' is the bare
    // value of a range step).
    function ruleReads(eng, rule) {
        const cat = eng.cat;
        if (eng.reads.has(rule)) return eng.reads.get(rule);
        const reads = new Map();
        const at = (index) => {
            if (!reads.has(index)) reads.set(index, { conds: [], names: [] });
            return reads.get(index);
        };
        for (const c of [...rule.when, ...rule.then]) if (c.req === undefined) at(c.step).conds.push(c.values);
        const seen = new Set();
        const visit = (expr) => {
            for (const name of expr.refs) {
                if (seen.has(name)) continue;
                seen.add(name);
                const dot = name.indexOf('.');
                const head = dot < 0 ? name : name.slice(0, dot);
                const tail = dot < 0 ? '' : name.slice(dot + 1);
                if (head === 'req') continue;
                if (head === 'derived') visit(cat.derivedById.get(tail).expr);
                else at(cat.stepById.get(head).index).names.push(tail);
            }
        };
        for (const key of ['value', 'max', 'min']) if (rule[key]) visit(rule[key]);
        for (const index of rule.stepIdx) at(index);
        eng.reads.set(rule, reads);
        return reads;
    }

    function ruleApplies(rule, reqs) {
        for (const q of rule.reqs) if (!reqEntered(reqs, q)) return false;
        for (const c of rule.when) if (c.req !== undefined && !c.values.includes(String(reqs[c.req]))) return false;
        return true;
    }

    // How a rule sees the options, whatever the requirements: per step of its scope
    // the class of every option (options with the same place in its conditions and
    // the same values of what it reads) and one option standing for each class.
    function ruleShape(eng, rule) {
        const cat = eng.cat;
        if (eng.shapes.has(rule)) return eng.shapes.get(rule);
        const reads = ruleReads(eng, rule);
        // Earliest step first: the tables come out grouped by its classes, and it
        // is the step most often already chosen.
        const scope = rule.stepIdx.slice().sort((a, b) => a - b);
        const classOf = [];
        const reps = [];
        for (const index of scope) {
            const { conds, names } = reads.get(index);
            const keys = new Map();
            const of = new Int32Array(cat.steps[index].options.length);
            const rep = [];
            cat.steps[index].options.forEach((o, k) => {
                const key =
                    conds.map((values) => (values.includes(o.id) ? '1' : '0')).join('') +
                    '|' +
                    names.map((name) => String(name === '' ? o.value : o.attrs[name])).join('|');
                if (!keys.has(key)) {
                    keys.set(key, rep.length);
                    rep.push(o);
                }
                of[k] = keys.get(key);
            });
            classOf.push(of);
            reps.push(rep);
        }
        const shape = { scope, classOf, reps, counts: reps.map((r) => r.length) };
        eng.shapes.set(rule, shape);
        return shape;
    }

    // Classes of the whole problem, once per catalog: options that every rule sees
    // alike. Per step the classes a free step offers (those with an option still
    // offered) and one such option for each; per rule the map from these classes
    // to its own.
    function problemClasses(eng) {
        const cat = eng.cat;
        if (eng.classes) return eng.classes;
        const shapes = cat.rules.map((rule) => ruleShape(eng, rule));
        const steps = cat.steps.map((step) => {
            const mine = [];
            shapes.forEach((sh) => {
                const p = sh.scope.indexOf(step.index);
                if (p >= 0) mine.push(sh.classOf[p]);
            });
            const keys = new Map();
            const classOf = new Int32Array(step.options.length);
            const free = [];
            const offered = [];
            step.options.forEach((o, k) => {
                const key = mine.map((of) => of[k]).join(',');
                if (!keys.has(key)) keys.set(key, keys.size);
                const cls = keys.get(key);
                classOf[k] = cls;
                if (!o.discontinued && !free.includes(cls)) {
                    free.push(cls);
                    offered[cls] = o;
                }
            });
            return { classOf, free, offered, size: keys.size };
        });
        const maps = shapes.map((sh) =>
            sh.scope.map((index, p) => {
                const st = steps[index];
                const map = new Int32Array(st.size);
                cat.steps[index].options.forEach((o, k) => (map[st.classOf[k]] = sh.classOf[p][k]));
                return map;
            })
        );
        eng.classes = { steps, maps };
        return eng.classes;
    }

    // The problem for one set of requirements: the table of every rule that can
    // fail, over the classes it distinguishes. Tables are kept per rule and the
    // requirements it reads, so a requirement typed anew rebuilds only those of
    // the rules that read it.
    function buildModel(eng, reqs) {
        const cat = eng.cat;
        const n = cat.steps.length;
        const env = envFor(eng, new Array(n).fill(null), reqs);
        const classes = problemClasses(eng);
        const cons = [];
        const limits = new Map();
        if (eng.tables.size > TABLE_LIMIT) eng.tables.clear();
        cat.rules.forEach((rule, ruleIndex) => {
            if (!ruleApplies(rule, reqs)) return;
            const tableKey = ruleIndex + ' ' + [...rule.reqs].map((q) => String(reqs[q])).join('\u0001');
            const known = eng.tables.get(tableKey);
            if (known) {
                if (known.limit) limits.set(ruleIndex, known);
                if (known.fails) cons.push(known);
                return;
            }
            const { scope, reps, counts } = ruleShape(eng, rule);
            // Every combination of classes, judged by the rule itself; a limit also
            // keeps how much of its bound each combination uses. A limit's
            // expressions are evaluated once per combination and kept for as long
            // as the requirements they read stay the same.
            const m = scope.length;
            const allowed = [];
            const all = [];
            const pcts = [];
            let total = 0;
            let kept = 0;
            const digit = new Array(m).fill(0);
            const figures = rule.kind === 'limit' ? limitFigures(eng, rule, scope, reps, reqs) : null;
            for (;;) {
                let fails;
                if (figures) {
                    const f = figures(total, digit);
                    fails = f.fails;
                    all.push(...digit);
                    pcts.push(f.pct);
                } else {
                    for (let p = 0; p < m; p++) env.assign[scope[p]] = reps[p][digit[p]];
                    const st = ruleStatus(cat, rule, env);
                    fails = !!(st && st.fail);
                }
                if (!fails) {
                    allowed.push(...digit);
                    kept++;
                }
                total++;
                let p = m - 1;
                while (p >= 0 && ++digit[p] === reps[p].length) digit[p--] = 0;
                if (p < 0) break;
            }
            for (const index of scope) env.assign[index] = null;
            const entry = { rule: ruleIndex, scope, counts, map: classes.maps[ruleIndex], tuples: Int32Array.from(allowed) };
            // Where each class of the first step's combinations begins (they come in
            // its order), so that a revision reads only those of the classes left.
            if (m > 0) {
                entry.blocks = new Int32Array(counts[0] + 1);
                for (let k = 0, t = 0; k <= counts[0]; k++) {
                    while (t < allowed.length && allowed[t] < k) t += m;
                    entry.blocks[k] = t;
                }
            }
            entry.alive = counts.map((k) => new Uint8Array(k));
            entry.supported = counts.map((k) => new Uint8Array(k));
            entry.fails = kept < total;
            entry.limit = rule.kind === 'limit';
            if (entry.limit) {
                entry.all = all;
                entry.allPcts = pcts;
                limits.set(ruleIndex, entry);
            }
            if (entry.fails) cons.push(entry);
            eng.tables.set(tableKey, entry);
        });
        return { steps: classes.steps, cons, limits, byStep: byStepOf(cat, cons), decisions: new Map() };
    }

    function byStepOf(cat, cons) {
        const byStep = cat.steps.map(() => []);
        cons.forEach((c, ci) => c.scope.forEach((index) => byStep[index].push(ci)));
        return byStep;
    }

    // The requirements an expression reads, through derived values too.
    function exprReqs(cat, expr, out) {
        for (const name of expr.refs) {
            if (name.startsWith('req.')) out.add(name.slice(4));
            else if (name.startsWith('derived.')) exprReqs(cat, cat.derivedById.get(name.slice(8)).expr, out);
        }
        return out;
    }

    // A limit judged per combination of classes (numbered in the order of the
    // table's enumeration): { fails, pct } exactly as ruleStatus would judge it,
    // pct being the utilisation in percent (no number: beyond any bound). Each of
    // value, max and min is evaluated once per combination and kept per set of
    // requirements it reads: a requirement typed anew recomputes only what
    // reads it.
    function limitFigures(eng, rule, scope, reps, reqs) {
        const cat = eng.cat;
        if (!eng.values.has(rule)) eng.values.set(rule, new Map());
        const known = eng.values.get(rule);
        if (known.size > TABLE_LIMIT) known.clear();
        const env = envFor(eng, new Array(cat.steps.length).fill(null), reqs);
        const m = scope.length;
        const column = (key) => {
            if (!rule[key]) return null;
            const reads = [...exprReqs(cat, rule[key], new Set())].sort();
            const cacheKey = key + ' ' + reads.map((q) => q + '=' + String(reqs[q])).join('\u0001');
            if (known.has(cacheKey)) return known.get(cacheKey);
            const values = [];
            const digit = new Array(m).fill(0);
            for (;;) {
                for (let p = 0; p < m; p++) env.assign[scope[p]] = reps[p][digit[p]];
                values.push(rule[key].evaluate(env.lookup));
                let p = m - 1;
                while (p >= 0 && ++digit[p] === reps[p].length) digit[p--] = 0;
                if (p < 0) break;
            }
            const out = Float64Array.from(values);
            known.set(cacheKey, out);
            return out;
        };
        const value = column('value');
        const max = column('max');
        const min = column('min');
        const stepConds = rule.when.filter((c) => c.req === undefined).map((c) => ({ p: scope.indexOf(c.step), values: c.values }));
        const eps = 1e-9;
        return (t, digit) => {
            for (const c of stepConds) if (!c.values.includes(reps[c.p][digit[c.p]].id)) return { fails: false, pct: 0 };
            const v = value[t];
            let fails = false;
            let pct = 0;
            if (max) {
                fails = fails || !(v <= max[t] + eps);
                pct = Math.max(pct, (v / max[t]) * 100);
            }
            if (min) {
                fails = fails || !(v >= min[t] - eps);
                pct = Math.max(pct, (min[t] / v) * 100);
            }
            return { fails, pct: Number.isNaN(pct) ? Infinity : pct };
        };
    }

    function modelFor(eng, reqs) {
        const cat = eng.cat;
        const key = requirementsKey(cat, reqs);
        let model = eng.models.get(key);
        if (model) {
            eng.models.delete(key);
        } else {
            model = buildModel(eng, reqs || {});
            if (eng.models.size >= MODEL_LIMIT) eng.models.delete(eng.models.keys().next().value);
        }
        eng.models.set(key, model);
        return model;
    }

    // Removes from the domains every class that a table no longer supports, until
    // nothing changes. Notes in `used` each rule that removed something. False when
    // a step is left with nothing.
    function propagate(cons, byStep, doms, used, changed) {
        const queued = new Uint8Array(cons.length);
        const queue = [];
        const push = (ci) => {
            if (!queued[ci]) {
                queued[ci] = 1;
                queue.push(ci);
            }
        };
        if (changed) for (const index of changed) byStep[index].forEach(push);
        else cons.forEach((c, ci) => push(ci));
        for (let head = 0; head < queue.length; head++) {
            const ci = queue[head];
            queued[ci] = 0;
            const c = cons[ci];
            const m = c.scope.length;
            const { alive, supported } = c;
            // Classes still to find a supporting combination for; the scan stops
            // once every one has one.
            let open = 0;
            for (let p = 0; p < m; p++) {
                alive[p].fill(0);
                supported[p].fill(0);
                const map = c.map[p];
                for (const cls of doms[c.scope[p]]) {
                    if (alive[p][map[cls]] === 0) open++;
                    alive[p][map[cls]] = 1;
                }
            }
            const t = c.tuples;
            const scan = (from, to) => {
                for (let base = from; base < to && open > 0; base += m) {
                    let p = 0;
                    while (p < m && alive[p][t[base + p]] === 1) p++;
                    if (p === m) {
                        for (p = 0; p < m; p++) {
                            if (supported[p][t[base + p]] === 0) {
                                supported[p][t[base + p]] = 1;
                                open--;
                            }
                        }
                    }
                }
            };
            if (c.blocks) {
                for (let k = 0; k < c.counts[0] && open > 0; k++) if (alive[0][k] === 1) scan(c.blocks[k], c.blocks[k + 1]);
            } else {
                scan(0, t.length);
            }
            for (let p = 0; p < m; p++) {
                const index = c.scope[p];
                const dom = doms[index];
                const map = c.map[p];
                const sup = supported[p];
                let k = 0;
                while (k < dom.length && sup[map[dom[k]]] === 1) k++;
                if (k === dom.length) continue;
                const kept = dom.filter((cls) => sup[map[cls]] === 1);
                used.add(c.rule);
                doms[index] = kept;
                if (!kept.length) return false;
                for (const other of byStep[index]) if (other !== ci) push(other);
            }
        }
        return true;
    }

    // Depth first from the smallest domain; `found`, when given, receives the
    // class of every step of the completion found.
    function search(cons, byStep, doms, used, found) {
        let best = -1;
        for (let i = 0; i < doms.length; i++) {
            if (doms[i].length > 1 && (best < 0 || doms[i].length < doms[best].length)) best = i;
        }
        if (best < 0) {
            if (found) doms.forEach((d, i) => (found[i] = d[0]));
            return true;
        }
        for (const cls of doms[best]) {
            const next = doms.slice();
            next[best] = [cls];
            if (propagate(cons, byStep, next, used, [best]) && search(cons, byStep, next, used, found)) return true;
        }
        return false;
    }

    // Can `fixed` (options by step index, null = free) be completed so that every
    // rule other than those in `skip` (rule indexes) holds? { ok, used }.
    function decide(eng, fixed, reqs, skip) {
        const cat = eng.cat;
        const model = modelFor(eng, reqs);
        const classes = fixed.map((o, i) => (o ? model.steps[i].classOf[o.index] : -1));
        const key = classes.join(',') + '/' + (skip ? skip.join(',') : '');
        const known = model.decisions.get(key);
        if (known) return known;
        const used = new Set();
        const cons = skip ? model.cons.filter((c) => !skip.includes(c.rule)) : model.cons;
        const byStep = skip ? byStepOf(cat, cons) : model.byStep;
        const doms = classes.map((cls, i) => (cls >= 0 ? [cls] : model.steps[i].free));
        let ok = doms.every((d) => d.length > 0);
        if (ok) {
            for (const c of cons) {
                if (c.scope.length === 0) {
                    used.add(c.rule);
                    ok = false;
                }
            }
        }
        ok = ok && propagate(cons, byStep, doms, used, null) && search(cons, byStep, doms, used);
        const result = { ok, used };
        if (model.decisions.size >= DECISION_LIMIT) model.decisions.clear();
        model.decisions.set(key, result);
        return result;
    }

    function solvable(eng, fixed, reqs) {
        const cat = eng.cat;
        return decide(eng, fixed, reqs, null).ok;
    }

    // ---- sizing: best completions, recommendation, comparison ---------------

    // A completion of the fixed classes under `cons`: the class of every step, or
    // null when there is none.
    function complete(eng, model, classes, cons) {
        const cat = eng.cat;
        const doms = classes.map((cls, i) => (cls >= 0 ? [cls] : model.steps[i].free));
        if (doms.some((d) => !d.length) || cons.some((c) => c.scope.length === 0)) return null;
        const byStep = byStepOf(cat, cons);
        const found = [];
        const used = new Set();
        return propagate(cons, byStep, doms, used, null) && search(cons, byStep, doms, used, found) ? found : null;
    }

    // The completion of `fixed` that uses the limits `ruleIdx` least: the smallest
    // utilisation such that some completion keeps all of them at or below it (and
    // keeps every other rule). With `relax` those limits may be exceeded too: what
    // is found is how close the best completion comes. { pct, classes } or null.
    // A bisection over the utilisations the limits' tables can take; only those
    // below `below` when given (null when none of them can be reached).
    function optimise(eng, fixed, reqs, ruleIdx, relax, below) {
        const cat = eng.cat;
        const model = modelFor(eng, reqs);
        const classes = fixed.map((o, i) => (o ? model.steps[i].classOf[o.index] : -1));
        const key = 'best ' + classes.join(',') + '/' + ruleIdx.join(',') + (relax ? ' relaxed' : '') + (below !== undefined ? ' <' + below : '');
        if (model.decisions.has(key)) return model.decisions.get(key);
        const capped = ruleIdx.map((i) => byUtilisation(model.limits.get(i))).filter(Boolean);
        const others = relax ? model.cons.filter((c) => !ruleIdx.includes(c.rule)) : model.cons;
        const levelKey = ruleIdx.join(',') + (relax ? ' relaxed' : '');
        if (!model.levels) model.levels = new Map();
        if (!model.levels.has(levelKey)) {
            const all = [...new Set(capped.flatMap((e) => Array.from(e.pcts)))].filter((x) => relax || x <= 100 + 1e-9);
            model.levels.set(levelKey, all.sort((a, b) => a - b));
        }
        const levels = model.levels.get(levelKey);
        // How many of the sorted values are at most x (or below x).
        const count = (sorted, x, strict) => {
            let lo = 0;
            let hi = sorted.length;
            while (lo < hi) {
                const mid = (lo + hi) >> 1;
                if (strict ? sorted[mid] < x : sorted[mid] <= x) lo = mid + 1;
                else hi = mid;
            }
            return lo;
        };
        const top = below === undefined ? levels.length : count(levels, below - 1e-9, true);
        if (below !== undefined && !top) return null;
        const attempt = (theta) => {
            const cons = others.slice();
            for (const e of capped) {
                const m = e.scope.length;
                cons.push(Object.assign(Object.create(e), { tuples: e.byPct.subarray(0, count(e.pcts, theta, false) * m), blocks: null }));
            }
            return complete(eng, model, classes, cons);
        };
        let result = null;
        if (!levels.length) {
            const found = attempt(Infinity);
            if (found) result = { pct: 0, classes: found };
        } else {
            let hi = top - 1;
            let found = attempt(levels[hi]);
            if (found) {
                let lo = 0;
                while (lo < hi) {
                    const mid = (lo + hi) >> 1;
                    const f = attempt(levels[mid]);
                    if (f) {
                        hi = mid;
                        found = f;
                    } else {
                        lo = mid + 1;
                    }
                }
                result = { pct: levels[hi], classes: found };
            }
        }
        if (model.decisions.size >= DECISION_LIMIT) model.decisions.clear();
        model.decisions.set(key, result);
        return result;
    }

    // A limit's combinations by rising utilisation, so that those up to a bound
    // are a prefix; sorted when first needed.
    function byUtilisation(entry) {
        if (!entry || entry.byPct) return entry;
        const m = entry.scope.length;
        const { all, allPcts } = entry;
        const order = allPcts.map((x, t) => t).sort((a, b) => allPcts[a] - allPcts[b]);
        entry.byPct = new Int32Array(order.length * m);
        order.forEach((t, k) => {
            for (let p = 0; p < m; p++) entry.byPct[k * m + p] = all[t * m + p];
        });
        entry.pcts = Float64Array.from(order.map((t) => allPcts[t]));
        entry.all = entry.allPcts = null;
        return entry;
    }

    function choicesOf(cat, model, fixed, classes) {
        const choices = {};
        cat.steps.forEach((step, i) => {
            const o = fixed[i] || model.steps[i].offered[classes[i]];
            if (o) choices[step.id] = o.id;
        });
        return choices;
    }

    function countedRules(cat) {
        return cat.sizing.recommend.map((r) => cat.rules.indexOf(r));
    }

    // For an option that later steps rule out through limits: per limit, the
    // completion that comes closest to it with every other rule kept, and the
    // figures there ("up to 15 kg with lead 10"). `through` are the steps not yet
    // chosen that the limit depends on.
    function bestCompletions(eng, sel, stepId, optionId, rules) {
        const cat = eng.cat;
        const step = cat.stepById.get(stepId);
        const reqs = sel.reqs || {};
        const fixed = toAssign(cat, sel.choices, step.index);
        fixed[step.index] = step.byId.get(String(optionId));
        const model = modelFor(eng, reqs);
        const limits = rules.filter((rule) => rule.kind === 'limit');
        // Options no rule tells apart come to the same completions.
        const key = 'completions ' + fixed.map((o, i) => (o ? model.steps[i].classOf[o.index] : -1)).join(',') + '/' + limits.map((r) => cat.rules.indexOf(r)).join(',');
        if (model.decisions.has(key)) return model.decisions.get(key);
        const figuresAt = (rule, best, together) => {
            const choices = choicesOf(cat, model, fixed, best.classes);
            const figures = margins(eng, { choices, reqs }).filter((m) => m.rule === rule);
            if (!figures.length) return null;
            const worst = figures.reduce((a, b) => (b.pct > a.pct ? b : a));
            const through = cat.steps.filter((s) => !fixed[s.index] && rule.steps.has(s.id)).map((s) => ({ step: s.id, option: choices[s.id] }));
            return { rule, bound: worst.bound, value: worst.value, limit: worst.limit, pct: worst.pct, choices, through, together };
        };
        const out = [];
        for (const rule of limits) {
            const best = optimise(eng, fixed, reqs, [cat.rules.indexOf(rule)], true);
            const f = best && figuresAt(rule, best, false);
            if (f) out.push(f);
        }
        // When only giving way on several limits at once would do: the completion
        // that exceeds them least, with each one's figures there.
        if (!out.length && limits.length > 1) {
            const best = optimise(eng, fixed, reqs, limits.map((rule) => cat.rules.indexOf(rule)), true);
            if (best) for (const rule of limits) {
                const f = figuresAt(rule, best, true);
                if (f) out.push(f);
            }
        }
        model.decisions.set(key, out);
        return out;
    }

    // The option of a step whose best completion leaves the largest margin on the
    // limits that count for sizing (the smallest worst utilisation); null when
    // none of them applies yet.
    function recommendation(eng, sel, stepId) {
        const cat = eng.cat;
        const step = cat.stepById.get(stepId);
        const reqs = sel.reqs || {};
        const model = modelFor(eng, reqs);
        const counted = countedRules(cat);
        let best = null;
        const seen = new Set();
        for (const o of step.active) {
            // An option no rule tells apart from one already weighed cannot do better.
            const cls = model.steps[step.index].classOf[o.index];
            if (seen.has(cls)) continue;
            seen.add(cls);
            const fixed = toAssign(cat, sel.choices, step.index);
            fixed[step.index] = o;
            if (!optionStatus(eng, sel, stepId, o.id).available) continue;
            // Only a better worst margin than the best so far is of interest.
            const r = optimise(eng, fixed, reqs, counted, false, best ? best.pct : undefined);
            if (r && (!best || r.pct < best.pct - 1e-9)) best = { option: o, pct: r.pct, choices: choicesOf(cat, model, fixed, r.classes) };
        }
        return best && best.pct > 0 ? best : null;
    }

    // Complete candidates that pass, one per combination of the catalog's
    // comparison steps (those already chosen stay), each completed for the
    // largest margin; ranked by their worst counted utilisation. Options that no
    // rule tells apart give one candidate.
    function candidates(eng, sel, count) {
        const cat = eng.cat;
        const reqs = sel.reqs || {};
        const model = modelFor(eng, reqs);
        const counted = countedRules(cat);
        const base = toAssign(cat, sel.choices);
        const lists = cat.sizing.compare.map((step) => {
            if (base[step.index]) return [base[step.index]];
            const seen = new Set();
            return step.active.filter((o) => {
                const cls = model.steps[step.index].classOf[o.index];
                if (seen.has(cls)) return false;
                seen.add(cls);
                return true;
            });
        });
        const out = [];
        const walk = (k, fixed) => {
            if (k === lists.length) {
                const r = optimise(eng, fixed, reqs, counted, false);
                if (!r) return;
                const choices = choicesOf(cat, model, fixed, r.classes);
                out.push({ choices, pct: r.pct, code: buildCode(cat, choices).text, margins: margins(eng, { choices, reqs }) });
                return;
            }
            const step = cat.sizing.compare[k];
            for (const o of lists[k]) {
                const next = fixed.slice();
                next[step.index] = o;
                if (decide(eng, next, reqs, null).ok) walk(k + 1, next);
            }
        };
        walk(0, base);
        out.sort((a, b) => a.pct - b.pct);
        return out.slice(0, count || 10);
    }

    // For a requirement that no model meets with the others: the most (or the
    // least) of it that some model still meets, found by bisection over its range;
    // null when no value would do.
    function requirementBound(eng, reqs, reqId, choices) {
        const cat = eng.cat;
        const req = cat.reqById.get(reqId);
        if (!req || req.kind !== 'number' || typeof req.min !== 'number' || typeof req.max !== 'number') return null;
        const fixed = toAssign(cat, choices || {});
        const meets = (v) => {
            const model = buildModel(eng, { ...reqs, [reqId]: v });
            const classes = fixed.map((o, i) => (o ? model.steps[i].classOf[o.index] : -1));
            return complete(eng, model, classes, model.cons) !== null;
        };
        const up = meets(req.min);
        if (!up && !meets(req.max)) return null;
        let good = up ? req.min : req.max;
        let bad = up ? req.max : req.min;
        if (meets(bad)) return { kind: up ? 'max' : 'min', value: bad };
        const tolerance = (req.max - req.min) * 1e-3;
        while (Math.abs(bad - good) > tolerance) {
            const mid = (good + bad) / 2;
            if (meets(mid)) good = mid;
            else bad = mid;
        }
        // The bound lies between good and bad: the roundest figure there that is
        // still met.
        for (const digits of [0, 1, 2]) {
            const f = 10 ** digits;
            let r = up ? Math.floor(bad * f) / f : Math.ceil(bad * f) / f;
            if (r === bad) r += up ? -1 / f : 1 / f;
            if ((up ? r >= good : r <= good) && meets(r)) return { kind: up ? 'max' : 'min', value: r };
        }
        return { kind: up ? 'max' : 'min', value: up ? Math.floor(good * 1000) / 1000 : Math.ceil(good * 1000) / 1000 };
    }

    // The catalog's curve for the selection: the capability over the range of
    // its requirement (0 to the top the chosen options allow), and the operating
    // point with its margin when the requirements give one. Steps the curve needs
    // and the user has not chosen come from the best candidate, if there is one.
    function curvePoints(eng, sel, count) {
        const cat = eng.cat;
        const curve = cat.sizing.curve;
        if (!curve) return null;
        const reqs = sel.reqs || {};
        const needs = new Set([...curve.y.steps, ...curve.xMax.steps]);
        let choices = sel.choices;
        let recommended = false;
        if ([...needs].some((id) => choices[id] === undefined)) {
            // The completion with the largest margin on the counted limits.
            const fixed = toAssign(cat, choices);
            const best = optimise(eng, fixed, reqs, countedRules(cat), false);
            if (!best) return null;
            choices = choicesOf(cat, modelFor(eng, reqs), fixed, best.classes);
            recommended = true;
        }
        const assign = toAssign(cat, choices);
        const at = (x) => {
            const env = envFor(eng, assign, { ...reqs, [curve.x.id]: x });
            return env;
        };
        const xMax = curve.xMax.expr.evaluate(at(0).lookup);
        if (!(xMax > 0)) return null;
        const n = count || 48;
        const points = [];
        for (let k = 0; k <= n; k++) {
            const x = (xMax * k) / n;
            const y = curve.y.expr.evaluate(at(x).lookup);
            if (Number.isFinite(y)) points.push([x, y]);
        }
        let point = null;
        const xReq = reqs[curve.x.id];
        if (reqEntered(reqs, curve.x.id)) {
            const env = at(Number(xReq));
            const needed = [...curve.point.reqs].every((q) => q === curve.x.id || reqEntered(reqs, q)) ? curve.point.expr.evaluate(env.lookup) : NaN;
            const available = curve.y.expr.evaluate(env.lookup);
            if (Number.isFinite(needed) && Number.isFinite(available)) {
                point = { x: Number(xReq), y: needed, available, margin: available - needed, pct: (needed / available) * 100 };
            }
        }
        const through = cat.steps.filter((s) => needs.has(s.id)).map((s) => ({ step: s.id, option: choices[s.id] }));
        return { title: curve.title, yLabel: curve.yLabel, x: curve.x, unit: curve.unit, xMax, points, point, through, recommended };
    }

    // Everything a step's page shows: each option's status, the margins of an
    // available one, the best completions of one that later steps rule out
    // through limits, and the recommended option.
    function stepView(eng, sel, stepId) {
        const cat = eng.cat;
        const step = cat.stepById.get(stepId);
        const reqs = sel.reqs || {};
        const before = {};
        for (const s of cat.steps.slice(0, step.index)) if (sel.choices[s.id] !== undefined) before[s.id] = sel.choices[s.id];
        const options = stepStatus(eng, sel, stepId).map((st) => {
            if (st.available) return { ...st, margins: margins(eng, { choices: { ...before, [stepId]: st.option.id }, reqs }) };
            const later = st.reasons.filter((r) => r.kind === 'rule' && !r.direct).map((r) => r.rule);
            return { ...st, best: later.length ? bestCompletions(eng, sel, stepId, st.option.id, later) : [] };
        });
        const rec = recommendation(eng, sel, stepId);
        return { options, recommended: rec ? rec.option.id : null, recommendation: rec };
    }

    // Steps and requirements a failing rule depends on, other than `self`, that the
    // user has set: these are what to change to make the option available.
    function fixHints(cat, rule, fixed, reqs, selfIndex) {
        const hints = [];
        for (const step of cat.steps) {
            if (step.index === selfIndex || !rule.steps.has(step.id)) continue;
            if (fixed[step.index]) hints.push({ kind: 'step', id: step.id });
        }
        for (const req of cat.requirements) {
            if (rule.reqs.has(req.id) && reqEntered(reqs, req.id)) hints.push({ kind: 'req', id: req.id });
        }
        return hints;
    }

    // Availability of one option at a step, judged against the choices of the
    // steps before it and the requirements; later steps only need some way to be
    // completed, so no step is ever left with nothing to choose.
    function optionStatus(eng, sel, stepId, optionId) {
        const cat = eng.cat;
        const step = cat.stepById.get(stepId);
        const option = step.byId.get(String(optionId));
        if (!option) return { available: false, reasons: [{ kind: 'unknown' }] };
        if (option.discontinued) {
            return {
                available: false,
                reasons: [{ kind: 'discontinued', since: option.discontinued.since, successor: option.successor || null }],
            };
        }
        const reqs = sel.reqs || {};
        const fixed = toAssign(cat, sel.choices, step.index);
        fixed[step.index] = option;
        const env = envFor(eng, fixed, reqs);
        const reasons = [];
        for (const rule of cat.rules) {
            const st = ruleStatus(cat, rule, env);
            if (st && st.fail) {
                reasons.push({
                    kind: 'rule',
                    rule,
                    direct: true,
                    value: st.value,
                    limit: st.limit,
                    fix: fixHints(cat, rule, fixed, reqs, step.index),
                });
            }
        }
        if (reasons.length) return { available: false, reasons };
        if (solvable(eng, fixed, reqs)) return { available: true, reasons: [] };
        reasons.push(...blockingRules(eng, fixed, reqs, step.index));
        return { available: false, reasons };
    }

    // Why `fixed` cannot be completed: the rules without which it could be (or,
    // when no single rule is to blame, the pairs of them). Only a rule that removed
    // something in the failed decision can be one of them; a pair needs its second
    // rule among those that removed something once the first is left out.
    function blockingRules(eng, fixed, reqs, selfIndex) {
        const cat = eng.cat;
        const hint = (rule) => ({ kind: 'rule', rule, direct: false, fix: fixHints(cat, rule, fixed, reqs, selfIndex) });
        // Rules tied to something the user set come first: those are what can be
        // changed. The others only matter when nothing the user set is to blame.
        const preferred = (list) => {
            const hinted = list.map(hint);
            const changeable = hinted.filter((r) => r.fix.length);
            return changeable.length ? changeable : hinted;
        };
        const base = decide(eng, fixed, reqs, null);
        const without = cat.rules.map((rule, i) => (base.used.has(i) ? decide(eng, fixed, reqs, [i]) : base));
        const single = cat.rules.filter((rule, i) => without[i].ok);
        if (single.length) return preferred(single);
        const found = new Set();
        for (let i = 0; i < cat.rules.length; i++) {
            for (let j = i + 1; j < cat.rules.length; j++) {
                if (!without[i].used.has(j)) continue;
                if (decide(eng, fixed, reqs, [i, j]).ok) {
                    found.add(cat.rules[i]);
                    found.add(cat.rules[j]);
                }
            }
        }
        if (found.size) return preferred([...found]);
        return [{ kind: 'nocombination' }];
    }

    function stepStatus(eng, sel, stepId) {
        const cat = eng.cat;
        const step = cat.stepById.get(stepId);
        return step.options.map((o) => ({ option: o, ...optionStatus(eng, sel, stepId, o.id) }));
    }

    // Can the requirements be met at all (with no choices)? Returns the blocking
    // rules when not.
    function requirementsFeasible(eng, reqs, choices) {
        const cat = eng.cat;
        const fixed = toAssign(cat, choices || {});
        if (solvable(eng, fixed, reqs)) return { feasible: true, reasons: [] };
        return { feasible: false, reasons: blockingRules(eng, fixed, reqs, -1) };
    }

    // Walks the steps in order and drops every choice that is no longer available
    // with the ones before it. Returns the new choices and what was dropped.
    function revalidate(eng, sel) {
        const cat = eng.cat;
        const choices = {};
        const dropped = [];
        for (const step of cat.steps) {
            const id = sel.choices[step.id];
            if (id === undefined || id === null) continue;
            const st = optionStatus(eng, { choices, reqs: sel.reqs }, step.id, id);
            if (st.available) choices[step.id] = String(id);
            else dropped.push({ step: step.id, option: String(id), reasons: st.reasons });
        }
        return { choices, dropped };
    }

    // ---- codes ------------------------------------------------------------

    function buildCode(cat, choices) {
        const segments = cat.steps.map((step) => {
            const o = choices && choices[step.id] !== undefined ? step.byId.get(String(choices[step.id])) : null;
            return { stepId: step.id, join: step.join, text: o ? o.code : '?', open: !o };
        });
        const text = cat.prefix + segments.map((s) => s.join + s.text).join('');
        return { text, segments, complete: segments.every((s) => !s.open) };
    }

    // Decodes a typed or pasted code and judges it as a whole: a fault gets one
    // message, not a cascade. First how it is written (prefix, separators, codes
    // the steps know; a withdrawn code names its successor, two codes run together
    // are told apart), then what it stands for: a discontinued option, each rule
    // the options break together (with its figures), or, for a code with open
    // segments ("?"), that no completion fits. `clearable` lists the entered
    // requirements without which the code would be right, if there are such.
    function decodeCode(eng, input, reqs) {
        const cat = eng.cat;
        const text = normalizeCode(cat, input);
        const choices = {};
        const done = (errors) => ({ text, choices, errors, clearable: [] });
        if (!text) return done([{ kind: 'empty' }]);
        if (!text.startsWith(cat.prefix.toUpperCase())) {
            return done([{ kind: 'prefix', expected: cat.prefix, found: text.slice(0, cat.prefix.length) }]);
        }
        const codeOf = (step, seg) => step.options.find((o) => o.code.toUpperCase() === seg);
        let pos = cat.prefix.length;
        const missing = [];
        for (let i = 0; i < cat.steps.length; i++) {
            const step = cat.steps[i];
            const next = cat.steps[i + 1];
            if (pos >= text.length) {
                missing.push(step.id);
                continue;
            }
            if (step.join && !text.startsWith(step.join, pos)) {
                return done([{ kind: 'separator', step: step.id, after: cat.steps[i - 1] ? cat.steps[i - 1].id : null, join: step.join, found: text.slice(pos) }]);
            }
            pos += step.join.length;
            let seg;
            if (!next || next.join) {
                // The last segment ends at a further separator too: what follows is extra.
                const end = text.indexOf(next ? next.join : cat.separator, pos);
                seg = end < 0 ? text.slice(pos) : text.slice(pos, end);
            } else {
                // The next segment follows without a separator: take the longest code.
                const codes = step.options.map((o) => o.code.toUpperCase()).concat(['?']);
                seg = codes.filter((c) => text.startsWith(c, pos)).sort((x, y) => y.length - x.length)[0];
                if (seg === undefined) {
                    const m = /^[A-Z0-9]/.exec(text.slice(pos));
                    seg = m ? m[0] : text.slice(pos, pos + 1);
                }
            }
            pos += seg.length;
            if (seg === '?') continue;
            if (seg === '') {
                missing.push(step.id);
                continue;
            }
            const option = codeOf(step, seg);
            if (option) {
                choices[step.id] = option.id;
                continue;
            }
            const retired = cat.retired.find((r) => r.step === step.id && String(r.code !== undefined ? r.code : r.id).toUpperCase() === seg);
            if (retired) {
                const successor = retired.successor !== undefined ? step.byId.get(String(retired.successor)) || null : null;
                return done([{ kind: 'retired', step: step.id, segment: seg, since: retired.since, label: retired.label, successor }]);
            }
            // Two codes written without the separator between them.
            if (next && next.join) {
                for (const o of step.options) {
                    const c = o.code.toUpperCase();
                    if (seg.length > c.length && seg.startsWith(c) && codeOf(next, seg.slice(c.length))) {
                        return done([{ kind: 'joined', step: step.id, next: next.id, segment: seg, split: [o.code, codeOf(next, seg.slice(c.length)).code], join: next.join }]);
                    }
                }
            }
            return done([{ kind: 'unknown', step: step.id, segment: seg }]);
        }
        if (missing.length) return done([{ kind: 'missing', step: missing[0], steps: missing }]);
        if (pos < text.length) return done([{ kind: 'extra', found: text.slice(pos) }]);

        const result = judgeChoices(eng, choices, reqs || {});
        if (result.errors.length) {
            // Would the code be right without some of the requirements?
            const blamed = new Set();
            for (const e of result.errors) for (const q of e.reqs || []) blamed.add(q);
            if (blamed.size) {
                const rest = { ...(reqs || {}) };
                for (const q of blamed) delete rest[q];
                if (!judgeChoices(eng, choices, rest).errors.length) {
                    return { text, choices, errors: result.errors, clearable: cat.requirements.filter((q) => blamed.has(q.id)).map((q) => q.id) };
                }
            }
        }
        return { text, choices, errors: result.errors, clearable: [] };
    }

    // What a decoded set of choices stands for: a discontinued option, else every
    // rule the choices break together, else (open segments) no fitting completion.
    function judgeChoices(eng, choices, reqs) {
        const cat = eng.cat;
        const assign = toAssign(cat, choices);
        for (const step of cat.steps) {
            const o = assign[step.index];
            if (o && o.discontinued) {
                return { errors: [{ kind: 'discontinued', step: step.id, segment: o.code, option: o.id, since: o.discontinued.since, successor: o.successor || null }] };
            }
        }
        const env = envFor(eng, assign, reqs);
        const errors = [];
        for (const rule of cat.rules) {
            const st = ruleStatus(cat, rule, env);
            if (!(st && st.fail)) continue;
            errors.push({
                kind: 'rule',
                rule,
                value: st.value,
                limit: st.limit,
                steps: cat.steps.filter((s) => rule.steps.has(s.id)).map((s) => s.id),
                reqs: cat.requirements.filter((q) => rule.reqs.has(q.id) && reqEntered(reqs, q.id)).map((q) => q.id),
            });
        }
        if (!errors.length && !solvable(eng, assign, reqs)) {
            const reasons = blockingRules(eng, assign, reqs, -1);
            const blamed = new Set();
            for (const r of reasons) for (const f of r.fix || []) if (f.kind === 'req') blamed.add(f.id);
            errors.push({ kind: 'conflict', reasons, reqs: [...blamed] });
        }
        return { errors };
    }

    // ---- derived values, specifications, parts ----------------------------

    function derivedValues(eng, sel) {
        const cat = eng.cat;
        const assign = toAssign(cat, sel.choices);
        const env = envFor(eng, assign, sel.reqs || {});
        const out = {};
        for (const d of cat.derived) {
            let ready = true;
            for (const s of d.steps) if (!assign[cat.stepById.get(s).index]) ready = false;
            for (const q of d.reqs) if (!reqEntered(sel.reqs, q)) ready = false;
            out[d.id] = ready ? d.expr.evaluate(env.lookup) : null;
        }
        return out;
    }

    // The figures of every limit that applies to the choices made so far: value
    // against bound and the utilisation in percent (100 % = at the bound). `warn`
    // marks a limit that counts for sizing and is above the catalog's threshold.
    function margins(eng, sel) {
        const cat = eng.cat;
        const assign = toAssign(cat, sel.choices);
        const reqs = sel.reqs || {};
        const env = envFor(eng, assign, reqs);
        const out = [];
        for (const rule of cat.rules) {
            if (rule.kind !== 'limit') continue;
            const st = ruleStatus(cat, rule, env);
            if (st === 'na' || st === 'open') continue;
            const value = rule.value.evaluate(env.lookup);
            const counted = cat.sizing.recommend.includes(rule);
            for (const bound of ['max', 'min']) {
                if (!rule[bound]) continue;
                const limit = rule[bound].evaluate(env.lookup);
                const pct = bound === 'max' ? (value / limit) * 100 : (limit / value) * 100;
                const ok = bound === 'max' ? value <= limit + 1e-9 : value >= limit - 1e-9;
                out.push({ rule, bound, value, limit, pct, ok, counted, warn: counted && pct > cat.sizing.warn + 1e-9 });
            }
        }
        return out;
    }

    function partsList(cat, choices) {
        const code = buildCode(cat, choices);
        const subst = (tpl) =>
            String(tpl).replace(/\{([A-Za-z0-9_]+)\}/g, (m, key) => {
                if (key === 'code') return code.text;
                const seg = code.segments.find((s) => s.stepId === key);
                return seg ? seg.text : m;
            });
        const list = [];
        const add = (p) => {
            const part = subst(p.part);
            const existing = list.find((x) => x.part === part);
            const qty = typeof p.qty === 'number' ? p.qty : 1;
            if (existing) existing.qty += qty;
            else list.push({ part, name: p.name || {}, qty });
        };
        cat.baseParts.forEach(add);
        for (const step of cat.steps) {
            const id = choices[step.id];
            if (id === undefined) continue;
            const o = step.byId.get(String(id));
            if (o) o.parts.forEach(add);
        }
        return list;
    }

    function isEmptySelection(sel) {
        return (
            Object.keys(sel.choices || {}).length === 0 &&
            !Object.keys(sel.reqs || {}).some((k) => reqEntered(sel.reqs, k)) &&
            !(sel.notes && sel.notes.length)
        );
    }

    // The engine's answers, for a prepared catalog or an engine made for one.
    const withEngine = (fn) => (cat, ...args) => fn(engineOf(cat), ...args);

    return {
        CatalogError,
        prepare,
        createEngine: (cat) => new Engine(cat),
        compareVersions,
        isVersion,
        numberText,
        normalizeCodeInput,
        optionStatus: withEngine(optionStatus),
        stepStatus: withEngine(stepStatus),
        requirementsFeasible: withEngine(requirementsFeasible),
        revalidate: withEngine(revalidate),
        solvable: withEngine((eng, choices, reqs) => solvable(eng, toAssign(eng.cat, choices), reqs)),
        buildCode,
        decodeCode: withEngine(decodeCode),
        derivedValues: withEngine(derivedValues),
        margins: withEngine(margins),
        stepView: withEngine(stepView),
        bestCompletions: withEngine(bestCompletions),
        recommendation: withEngine(recommendation),
        candidates: withEngine(candidates),
        requirementBound: withEngine(requirementBound),
        curvePoints: withEngine(curvePoints),
        partsList,
        isEmptySelection,
        reqEntered,
    };
});
