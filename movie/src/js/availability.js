// Which options are available for a selection, and why not: the rules as a
// constraint problem over the steps, decided by propagation and search.
(function (root, factory) {
    if (typeof module === 'object' && module.exports) {
        module.exports = factory(require('./catalog-model.js'), require('./expr.js'));
    } else {
        (root.BX = root.BX || {}).availability = factory(root.BX.model, root.BX.expr);
    }
})(typeof globalThis !== 'undefined' ? globalThis : this, function (Model, Expr) {
    'use strict';
    const {
        toAssign,
        envFor,
        derivedMemo,
        reqEntered,
        ruleStatus,
        limitBounds,
        parseName,
        boundKept,
        boundPct,
        forEachCombination,
    } = Model;

    // Everything the engine works out for a catalog lives here, never on the
    // catalog: two engines, or an engine and a test's reference, cannot change
    // each other's answers.
    class Engine {
        constructor(cat, options = {}) {
            this.cat = cat;
            this.tableBudget =
                options.tableBudget !== undefined ? options.tableBudget : TABLE_BUDGET;
            this.gridLimit = options.gridLimit !== undefined ? options.gridLimit : GRID_LIMIT;
            this.reads = new Map();
            this.shapes = new Map();
            this.classes = null;
            this.tables = new Map();
            this.lazyKeys = [];
            this.models = new Map();
            this.values = new Map();
            this.memos = new Map();
            this.columns = new Map();
            this.columnValues = 0;
            // Grids of rules judged by search, oldest first, and their points.
            this.grids = [];
            this.gridPoints = 0;
        }
    }

    // Derived values for one set of requirements, kept for the last few sets.
    function memoFor(eng, reqs) {
        const key = requirementsKey(eng.cat, reqs);
        let memo = eng.memos.get(key);
        if (!memo) {
            memo = derivedMemo(eng.cat);
            if (eng.memos.size >= MEMO_SETS) eng.memos.delete(eng.memos.keys().next().value);
            eng.memos.set(key, memo);
        }
        return memo;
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

    // ---- availability engine ----------------------------------------------
    //
    // For one set of requirements the rules are a constraint problem over the
    // steps. Each rule becomes a table of the combinations it allows, built over
    // classes of options it cannot tell apart (same membership in its conditions,
    // same attributes and values it reads), so a limit and the derived values in
    // it are computed once per distinct combination, never per option tuple. A
    // rule with too many combinations for a table is judged where the search meets
    // it: by the bounds of its expressions over the classes still open, exactly
    // once its steps are fixed. Options that no rule can tell apart form one class
    // of the whole problem.
    // Whether a partial choice can be completed is then decided by arc consistency
    // over these tables, with a search only where that does not settle it; every
    // decision is kept, keyed by the classes fixed and the rules left out. A
    // failed decision also records the rules that removed anything on the way:
    // only those can be to blame, which is what the explanations start from.

    // How many sets of requirements keep their models (with their decisions):
    // enough for undo and redo over the last few entries; on a large catalog each
    // holds tens of thousands of decisions.
    const MODEL_LIMIT = 8;
    const DECISION_LIMIT = 20000;
    const TABLE_LIMIT = 256;
    // A rule whose table would hold more combinations than this is judged where
    // the search meets it instead (by its bounds, and exactly once its steps are
    // fixed): beyond it a table costs more time and memory than it saves (four
    // bytes per step and eight for a limit's utilisation, each).
    const TABLE_BUDGET = 100000;
    // What rules without tables keep: the answers of each (a bound on them), and
    // how many such rules, for as many sets of requirements, stay known.
    const JUDGED_LIMIT = 20000;
    // Answers kept per rule judged by search for the domains it was asked about:
    // how many, and how many characters of keys and classes in all (large
    // catalogs have long keys).
    const HELD_LIMIT = 4000;
    const HELD_BUDGET = 1 << 20;
    const LAZY_LIMIT = 16;
    // Up to how many combinations of its domains a rule judged by search is
    // worked out at every one of them when the search revises it.
    const GRID_LIMIT = 50000;
    // How many points the grids of all rules may hold together (nine bytes each).
    const GRID_BUDGET = 2000000;
    // How many such grids each rule keeps, to read smaller ones off.
    const GRIDS_KEPT = 6;
    // From how many classes of one open step a rule judged by search is worked
    // out along them at once rather than one by one.
    const ALONG_LEAST = 4;
    const MEMO_SETS = 4;
    // How many values the kept columns of derived values may hold (eight bytes each).
    const COLUMN_BUDGET = 4000000;

    function requirementsKey(cat, reqs) {
        return cat.requirements
            .map((q) => (reqEntered(reqs, q.id) ? 'v' + String(reqs[q.id]) : '-'))
            .join('\u0001');
    }

    // What an option gives a name read at its step (null: the step's bare
    // value), and the same for a list of options as a column along the step.
    const attrOf = (o, tail) => (tail === null ? o.value : o.attrs[tail]);
    const stepColumn = (index, options, tail) => ({
        dims: [index],
        sizes: [options.length],
        data: Float64Array.from(options, (o) => attrOf(o, tail)),
    });
    // Columns up to this long are compared with the others of a grid.
    const SHORT_COLUMN = 4096;
    const equalColumns = (a, b) => {
        if (a.dims.length !== b.dims.length || a.data.length !== b.data.length) return false;
        for (let j = 0; j < a.dims.length; j++)
            if (a.dims[j] !== b.dims[j] || a.sizes[j] !== b.sizes[j]) return false;
        for (let i = 0; i < a.data.length; i++) if (!Object.is(a.data[i], b.data[i])) return false;
        return true;
    };

    // Names read as columns: a requirement as one number, a step's attribute by
    // stepColumnOf(index, tail), a derived value worked out from them; each
    // once, and what is worked out passed through `kept` (which may give an
    // equal column in its place).
    function columnReader(cat, env, stepColumnOf, kept = (col) => col) {
        const cols = new Map();
        const read = (name) => {
            let col = cols.get(name);
            if (col) return col;
            const { head, tail } = parseName(name);
            if (head === 'req') col = Expr.constant(cat.names.get(name).fn(env));
            else if (head === 'derived') col = kept(cat.derivedById.get(tail).expr.columns(read));
            else col = kept(stepColumnOf(cat.stepById.get(head).index, tail));
            cols.set(name, col);
            return col;
        };
        return read;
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
        for (const c of [...rule.when, ...rule.then])
            if (c.req === undefined) at(c.step).conds.push(c.values);
        walkNames(cat, rule, (name, head, tail) => {
            if (head === 'derived') return true;
            if (head !== 'req')
                at(cat.stepById.get(head).index).names.push(tail === null ? '' : tail);
            return false;
        });
        for (const index of rule.stepIdx) at(index);
        eng.reads.set(rule, reads);
        return reads;
    }

    // Every name a limit's expressions read, each once: take(name, head, tail)
    // sees it and says whether a derived value's own names are walked too.
    function walkNames(cat, rule, take) {
        const seen = new Set();
        const visit = (expr) => {
            for (const name of expr.refs) {
                if (seen.has(name)) continue;
                seen.add(name);
                const { head, tail } = parseName(name);
                if (take(name, head, tail) && head === 'derived')
                    visit(cat.derivedById.get(tail).expr);
            }
        };
        for (const key of ['value', 'max', 'min']) if (rule[key]) visit(rule[key]);
    }

    function ruleApplies(rule, reqs) {
        if (rule.notice) return false;
        for (const q of rule.reqs) if (!reqEntered(reqs, q)) return false;
        for (const c of rule.when)
            if (c.req !== undefined && !c.values.includes(String(reqs[c.req]))) return false;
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
            }),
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
        const env = envFor(cat, new Array(n).fill(null), reqs, memoFor(eng, reqs));
        const classes = problemClasses(eng);
        const cons = [];
        const limits = new Map();
        if (eng.tables.size > TABLE_LIMIT) {
            eng.tables.clear();
            eng.lazyKeys = [];
        }
        cat.rules.forEach((rule, ruleIndex) => {
            if (!ruleApplies(rule, reqs)) return;
            const tableKey =
                ruleIndex + ' ' + [...rule.inputs].map((q) => String(reqs[q])).join('\u0001');
            const known = eng.tables.get(tableKey);
            if (known) {
                if (known.limit) limits.set(ruleIndex, known);
                if (known.fails || known.lazy) cons.push(known);
                return;
            }
            const { scope, reps, counts } = ruleShape(eng, rule);
            if (scope.length && counts.reduce((a, b) => a * b, 1) > eng.tableBudget) {
                const entry = lazyEntry(eng, rule, ruleIndex, reqs);
                if (entry.limit) limits.set(ruleIndex, entry);
                cons.push(entry);
                eng.tables.set(tableKey, entry);
                eng.lazyKeys.push(tableKey);
                if (eng.lazyKeys.length > LAZY_LIMIT) eng.tables.delete(eng.lazyKeys.shift());
                return;
            }
            // Every combination of classes, judged by the rule itself; a limit also
            // keeps how much of its bound each combination uses. A limit's
            // expressions are evaluated once per combination and kept for as long
            // as the requirements they read stay the same.
            const m = scope.length;
            const size = counts.reduce((a, b) => a * b, 1);
            const allowed = new Int32Array(size * m);
            const pcts = rule.kind === 'limit' ? new Float64Array(size) : null;
            let total = 0;
            let kept = 0;
            const figures = pcts ? limitFigures(eng, rule, scope, reps, reqs) : null;
            if (figures) pcts.set(figures.pcts);
            forEachCombination(counts, (digit) => {
                let fails;
                if (figures) {
                    fails = figures.fails[total] === 1;
                } else {
                    for (let p = 0; p < m; p++) env.assign[scope[p]] = reps[p][digit[p]];
                    const st = ruleStatus(cat, rule, env);
                    fails = !!(st && st.fail);
                }
                if (!fails) {
                    for (let p = 0; p < m; p++) allowed[kept * m + p] = digit[p];
                    kept++;
                }
                total++;
            });
            for (const index of scope) env.assign[index] = null;
            const tuples = allowed.slice(0, kept * m);
            const entry = { rule: ruleIndex, scope, counts, map: classes.maps[ruleIndex], tuples };
            withScratch(entry);
            entry.fails = kept < total;
            entry.limit = rule.kind === 'limit';
            if (entry.limit) {
                // Every combination's utilisation, in the order they were judged.
                entry.allPcts = pcts;
                limits.set(ruleIndex, entry);
            }
            if (entry.fails) cons.push(entry);
            eng.tables.set(tableKey, entry);
        });
        return {
            steps: classes.steps,
            cons,
            limits,
            byStep: byStepOf(cat, cons),
            decisions: new Map(),
        };
    }

    // What revising a table marks as it goes, per step of it: the classes alive
    // (also listed, the first `live[p]` of each) and those supported.
    function withScratch(table) {
        const { counts } = table;
        table.alive = counts.map((k) => new Uint8Array(k));
        table.aliveList = counts.map((k) => new Int32Array(k));
        table.live = new Int32Array(counts.length);
        table.supported = counts.map((k) => new Uint8Array(k));
        return table;
    }

    // How a rule sees the options under one set of requirements: the classes of
    // its shape, merged where the requirements make their figures alike (a
    // friction coefficient the rule reads only through a resistance that a
    // vertical axis multiplies it by nothing in). Per step, a class's key is its
    // place in the rule's conditions and the values, at its option, of every
    // derived value that reads that step alone and every attribute read
    // directly by an expression over more steps: nothing else of the step
    // reaches the rule's figures. With the map from problem classes to these.
    function shapeUnder(eng, rule, ruleIndex, env) {
        const cat = eng.cat;
        const base = ruleShape(eng, rule);
        const baseMaps = problemClasses(eng).maps[ruleIndex];
        const reads = ruleReads(eng, rule);
        const front = new Map(base.scope.map((index) => [index, []]));
        walkNames(cat, rule, (name, head, tail) => {
            if (head === 'req') return false;
            if (head !== 'derived') {
                front.get(cat.stepById.get(head).index).push(name);
                return false;
            }
            const d = cat.derivedById.get(tail);
            if (d.steps.size !== 1) return d.steps.size > 1;
            front.get(cat.stepById.get([...d.steps][0]).index).push(name);
            return false;
        });
        let merged = false;
        const shapes = base.scope.map((index, p) => {
            const options = base.reps[p];
            const n = options.length;
            const read = columnReader(cat, env, (at, tail) => stepColumn(at, options, tail));
            const grid = { dims: [index], sizes: [n], data: new Float64Array(n) };
            const figures = front
                .get(index)
                .map((name) => Expr.spread(read(name), grid))
                .map((data) => Array.from(data, (v) => (Object.is(v, -0) ? '-0' : String(v))));
            const { conds } = reads.get(index);
            const keys = new Map();
            const of = new Int32Array(n);
            const reps = [];
            options.forEach((o, k) => {
                const key =
                    conds.map((values) => (values.includes(o.id) ? '1' : '0')).join('') +
                    '|' +
                    figures.map((f) => f[k]).join('|');
                if (!keys.has(key)) {
                    keys.set(key, reps.length);
                    reps.push(o);
                }
                of[k] = keys.get(key);
            });
            if (reps.length < n) merged = true;
            return { of, reps };
        });
        if (!merged) return { ...base, map: baseMaps };
        return {
            scope: base.scope,
            reps: shapes.map((sh) => sh.reps),
            counts: shapes.map((sh) => sh.reps.length),
            map: baseMaps.map((m, p) => m.map((rc) => shapes[p].of[rc])),
        };
    }

    // How to walk a grid read through `at` (per axis, where each class asked sits
    // on it) and its `strides` row by row: along the axis with the most classes,
    // the other axes of more than one class as the rows' digits, and the axes of
    // one class as a fixed offset. Rows of one point cost a walk of the digits each.
    function gridRows(at, strides) {
        let inner = at.length - 1;
        for (let p = at.length - 2; p >= 0; p--) if (at[p].length > at[inner].length) inner = p;
        let base0 = 0;
        const outer = [];
        for (let p = 0; p < at.length; p++) {
            if (p === inner) continue;
            if (at[p].length === 1) base0 += at[p][0] * strides[p];
            else outer.push(p);
        }
        return { inner, outer, base0 };
    }

    // A rule without a table: judged for one combination of its classes at a time,
    // as the search fixes them, and each answer kept. { fails, pct } as a table
    // would have it.
    function lazyEntry(eng, rule, ruleIndex, reqs) {
        const cat = eng.cat;
        const env = envFor(cat, new Array(cat.steps.length).fill(null), reqs, memoFor(eng, reqs));
        const { scope, reps, counts, map } = shapeUnder(eng, rule, ruleIndex, env);
        const judged = new Map();
        const stepConds = rule.when.filter((c) => c.req === undefined);
        const strides = [];
        for (let p = scope.length - 1, k = 1; p >= 0; p--) {
            strides[p] = k;
            k *= counts[p];
        }
        // The rule at the combination env.assign holds for its scope.
        const evaluate = () => {
            if (rule.kind !== 'limit') {
                const st = ruleStatus(cat, rule, env);
                return { fails: !!(st && st.fail), pct: 0 };
            }
            if (!stepConds.every((c) => c.values.includes(env.assign[c.step].id)))
                return { fails: false, pct: 0 };
            let pct = 0;
            let fails = false;
            for (const b of limitBounds(rule, env)) {
                fails = fails || !b.ok;
                pct = Math.max(pct, b.pct);
            }
            return { fails, pct: Number.isNaN(pct) ? Infinity : pct };
        };
        const keep = (key, j) => {
            if (judged.size >= JUDGED_LIMIT) judged.clear();
            judged.set(key, j);
            return j;
        };
        const judge = (ruleClasses) => {
            let key = 0;
            for (let p = 0; p < ruleClasses.length; p++) key += ruleClasses[p] * strides[p];
            const j = judged.get(key);
            if (j) return j;
            for (let p = 0; p < scope.length; p++) env.assign[scope[p]] = reps[p][ruleClasses[p]];
            return keep(key, evaluate());
        };
        // With every step of the scope but the p-th fixed (problem classes in
        // `classes`), whether the rule holds (with `theta`: is used at most theta
        // percent) for each problem class in `list` of that step. The search asks
        // this for every class of the open step: no array per class.
        const holdsAlong = (classes, p, list, theta) => {
            let base = 0;
            for (let q = 0; q < scope.length; q++) {
                if (q === p) continue;
                const rc = map[q][classes[q]];
                base += rc * strides[q];
                env.assign[scope[q]] = reps[q][rc];
            }
            const mp = map[p];
            const sp = strides[p];
            const out = new Uint8Array(list.length);
            let missed = null;
            for (let k = 0; k < list.length; k++) {
                const j = judged.get(base + mp[list[k]] * sp);
                if (j) out[k] = theta === undefined ? !j.fails : j.pct <= theta;
                else (missed || (missed = [])).push(k);
            }
            if (!missed) return out;
            const rcs = [...new Set(missed.map((k) => mp[list[k]]))];
            let figures;
            if (rule.kind === 'limit' && rcs.length >= ALONG_LEAST) {
                figures = evaluateAlong(classes, p, rcs);
            } else {
                figures = rcs.map((rc) => {
                    env.assign[scope[p]] = reps[p][rc];
                    return evaluate();
                });
            }
            const byClass = new Map();
            rcs.forEach((rc, i) => byClass.set(rc, keep(base + rc * sp, figures[i])));
            for (const k of missed) {
                const j = byClass.get(mp[list[k]]);
                out[k] = theta === undefined ? !j.fails : j.pct <= theta;
            }
            return out;
        };
        // evaluate() at the rule classes `rcs` of step p, the other steps at the
        // classes given (problem classes by position): along those classes at once.
        const evaluateAlong = (classes, p, rcs) => {
            const axes = scope.map((index, q) => (q === p ? rcs : [map[q][classes[q]]]));
            const { pcts, fails } = figuresOn(axes);
            return rcs.map((rc, k) => ({ fails: fails[k] === 1, pct: pcts[k] }));
        };
        const pos = new Map(scope.map((index, p) => [index, p]));
        // What the rule reads of a step, per rule class of it: looked up once.
        const attrCols = scope.map(() => new Map());
        const attrs = (p, tail) => {
            let col = attrCols[p].get(tail);
            if (!col) {
                col = Float64Array.from(reps[p], (o) => attrOf(o, tail));
                attrCols[p].set(tail, col);
            }
            return col;
        };
        // Can the rule hold anywhere in the domains, with step `at` fixed to class
        // `cls`? Judged by the bounds of what it reads over the domains: false only
        // when every combination breaks it. `cache` keeps the bounds of the other
        // steps while one step's classes are tried.
        // With `theta`, a limit is asked instead whether it can be used no more
        // than theta percent.
        const mayHold = (doms, at, cls, cache, theta) => {
            const ctx = boundsContext(doms, at, cls, cache);
            if (!rule.when.every(ctx.holds)) return true;
            if (rule.kind === 'exclude') return false;
            if (rule.kind === 'require') return !rule.then.some(ctx.never);
            const bounds = (e) => e && e.bounds(ctx.read);
            return limitMay(bounds(rule.value), bounds(rule.max), bounds(rule.min), theta);
        };
        // Whether a limit can hold with its value and bounds in these intervals.
        const limitMay = (v, mx, mn, theta) => {
            if (!(v[0] <= v[1])) return false;
            // At most theta percent: value <= bound * theta / 100 (with a positive
            // bound), and bound <= value * theta / 100 for a lower bound; a little
            // slack, so that rounding never rules out a combination at theta exactly.
            const f = theta === undefined ? 1 : (theta / 100) * (1 + 1e-9);
            if (mx) {
                const m = mx;
                if (!(m[0] <= m[1])) return false;
                if (theta === undefined ? v[0] > m[1] + 1e-9 : m[0] > 0 && v[0] > m[1] * f)
                    return false;
            }
            if (mn) {
                const m = mn;
                if (!(m[0] <= m[1])) return false;
                if (theta === undefined ? v[1] < m[0] - 1e-9 : v[0] > 0 && m[0] > v[1] * f)
                    return false;
            }
            return true;
        };
        // mayHold for each class in `list` of step `at`, the bounds of what reads
        // that step worked out along its classes at once.
        // Searches that leave out different rules meet the same domains again:
        // each answer is kept, within a bound.
        const heldAll = new Map();
        let heldSize = 0;
        const mayHoldAll = (doms, at, list, cache, theta) => {
            const key =
                at +
                ' ' +
                theta +
                ' ' +
                scope.map((index) => (index === at ? list : doms[index]).join(',')).join('/');
            let ok = heldAll.get(key);
            if (!ok) {
                ok = mayHoldAllOf(doms, at, list, cache, theta);
                if (heldAll.size >= HELD_LIMIT || heldSize >= HELD_BUDGET) {
                    heldAll.clear();
                    heldSize = 0;
                }
                heldAll.set(key, ok);
                heldSize += key.length + ok.length;
            }
            return ok;
        };
        const mayHoldAllOf = (doms, at, list, cache, theta) => {
            let along = null;
            const alongClasses = () => {
                const base = boundsContext(doms, at, list[0], cache);
                const p = pos.get(at);
                const atId = cat.steps[at].id;
                const derived = new Map();
                const read = (name) => {
                    const { head, tail, index, d } = parsed(name);
                    if (head === 'req' || (head === 'derived' ? !d.steps.has(atId) : index !== at))
                        return base.read(name);
                    if (head === 'derived') {
                        let r = derived.get(name);
                        if (!r) {
                            r = d.expr.boundsAlong(read);
                            derived.set(name, r);
                        }
                        return r;
                    }
                    const col = attrs(p, tail);
                    const lo = Float64Array.from(list, (cls) => col[map[p][cls]]);
                    return { lo, hi: lo };
                };
                const of = (e) => e && e.boundsAlong(read);
                return { v: of(rule.value), mx: of(rule.max), mn: of(rule.min) };
            };
            const pick = (x, k) => (!x || Array.isArray(x) ? x : [x.lo[k], x.hi[k]]);
            // For a limit, only its conditions on step `at` differ from class to
            // class: the others are judged once.
            let atConds = null;
            if (rule.kind === 'limit') {
                const ctx = boundsContext(doms, at, list[0], cache);
                const others = rule.when.filter((c) => c.req !== undefined || c.step !== at);
                if (!others.every(ctx.holds)) return list.map(() => true);
                atConds = rule.when.filter((c) => c.req === undefined && c.step === at);
            }
            const p = pos.get(at);
            return list.map((cls, k) => {
                if (atConds) {
                    const id = reps[p][map[p][cls]].id;
                    if (!atConds.every((c) => c.values.includes(id))) return true;
                } else {
                    const ctx = boundsContext(doms, at, cls, cache);
                    if (!rule.when.every(ctx.holds)) return true;
                    if (rule.kind === 'exclude') return false;
                    if (rule.kind === 'require') return !rule.then.some(ctx.never);
                }
                if (!along) along = alongClasses();
                return limitMay(pick(along.v, k), pick(along.mx, k), pick(along.mn, k), theta);
            });
        };
        // Whether a limit holds at every combination of the domains (with `theta`,
        // is used at most theta percent there), by the same bounds: then no class
        // of any step can lose its support through it, nor as the domains narrow.
        const holdsAll = (doms, theta) => {
            if (rule.kind !== 'limit') return false;
            const ctx = boundsContext(doms, -1, -1, new Map());
            if (rule.when.some(ctx.never)) return true;
            const v = rule.value.bounds(ctx.read);
            if (!(v[0] <= v[1])) return false;
            // Slack the other way from limitMay's: rounding never lets a
            // combination over theta through.
            const f = theta === undefined ? 1 : (theta / 100) * (1 - 1e-9);
            if (rule.max) {
                const m = rule.max.bounds(ctx.read);
                if (!(m[0] <= m[1])) return false;
                if (
                    !(theta === undefined
                        ? v[1] <= m[0]
                        : v[0] >= 0 && m[0] > 0 && v[1] <= m[0] * f)
                )
                    return false;
            }
            if (rule.min) {
                const m = rule.min.bounds(ctx.read);
                if (!(m[0] <= m[1])) return false;
                if (
                    !(theta === undefined
                        ? v[0] >= m[1]
                        : m[0] >= 0 && v[0] > 0 && m[1] <= v[0] * f)
                )
                    return false;
            }
            return true;
        };
        // The rule's figures at every combination of `axes` (rule classes per
        // position), the last fastest: whether it fails and its utilisation, 0 and
        // not failing where its conditions on steps leave it out, as evaluate()
        // gives them: worked out along the axes at once, with the same arithmetic.
        // The columns live only until the figures are judged.
        const figuresOn = (axes) => {
            const sizes = axes.map((l) => l.length);
            const size = sizes.reduce((x, y) => x * y, 1);
            return Expr.scratch(() => {
                // A short column equal to one worked out before is that one, so
                // that what is worked out from it is shared too.
                const small = [];
                const same = (col) => {
                    if (!col.dims.length || col.data.length > SHORT_COLUMN) return col;
                    for (const other of small) if (equalColumns(other, col)) return other;
                    small.push(col);
                    return col;
                };
                const read = columnReader(
                    cat,
                    env,
                    (index, tail) => {
                        const p = pos.get(index);
                        const of = attrs(p, tail);
                        return {
                            dims: [index],
                            sizes: [axes[p].length],
                            data: Float64Array.from(axes[p], (rc) => of[rc]),
                        };
                    },
                    same,
                );
                const grid = { dims: scope, sizes, data: new Float64Array(size) };
                const along = (e) => e && Expr.spread(e.columns(read), grid);
                const value = along(rule.value);
                const bounds = [
                    ['max', along(rule.max)],
                    ['min', along(rule.min)],
                ].filter(([, col]) => col);
                const conds = stepConds.map((c) => {
                    const p = pos.get(c.step);
                    return { p, in: axes[p].map((rc) => c.values.includes(reps[p][rc].id)) };
                });
                return judgeGrid(sizes, conds, value, bounds);
            });
        };
        const grids = [];
        const forget = (owner, g) => {
            const k = owner.indexOf(g);
            if (k < 0) return;
            owner.splice(k, 1);
            eng.gridPoints -= g.points;
            const e = eng.grids.findIndex((x) => x.g === g);
            if (e >= 0) eng.grids.splice(e, 1);
        };
        // The same read off a grid kept from before that holds them all (the search
        // asks again for fewer classes of the same steps), or worked out and kept:
        // per position where each class asked sits on the grid, with the grid's
        // strides and figures.
        const gridFigures = (axes, sizes) => {
            const held = () => {
                for (const g of grids) {
                    const at = axes.map((list, p) => list.map((rc) => g.place[p][rc]));
                    if (at.some((list) => list.some((k) => k < 0))) continue;
                    const strides = [];
                    for (let p = sizes.length - 1, k = 1; p >= 0; p--) {
                        strides[p] = k;
                        k *= g.sizes[p];
                    }
                    return { at, strides, pcts: g.pcts, fails: g.fails };
                }
                return null;
            };
            const known = held();
            if (known) return known;
            const { pcts, fails } = figuresOn(axes);
            const place = axes.map((list, p) => {
                const out = new Int32Array(counts[p]).fill(-1);
                list.forEach((rc, k) => (out[rc] = k));
                return out;
            });
            const g = { place, sizes, pcts, fails, points: pcts.length };
            grids.unshift(g);
            if (grids.length > GRIDS_KEPT) forget(grids, grids[grids.length - 1]);
            // All rules' grids together stay within a budget: the oldest go first.
            eng.grids.push({ owner: grids, g });
            eng.gridPoints += g.points;
            while (eng.gridPoints > GRID_BUDGET) {
                const old = eng.grids.shift();
                forget(old.owner, old.g);
            }
            return held();
        };
        // Which classes of each step have a combination within the domains at
        // which the rule holds (with `theta`: is used at most theta percent),
        // per position a mark for each of the rule's classes: the rule worked
        // out at every combination of the domains at once, with the same
        // arithmetic as evaluate(). Null when there are too many combinations.
        // The rule classes of the domains, per position, and the grid they make.
        const axesOf = (doms) => {
            const axes = scope.map((index, p) => {
                const seen = new Uint8Array(counts[p]);
                const list = [];
                for (const cls of doms[index]) {
                    const rc = map[p][cls];
                    if (!seen[rc]) {
                        seen[rc] = 1;
                        list.push(rc);
                    }
                }
                return list;
            });
            const sizes = axes.map((a) => a.length);
            let size = 1;
            for (const n of sizes) size *= n;
            return { axes, sizes, size };
        };
        const gridSupports = (doms, theta) => {
            if (rule.kind !== 'limit') return null;
            const { axes, sizes, size } = axesOf(doms);
            if (size > eng.gridLimit) return null;
            const { at, strides, pcts, fails } = gridFigures(axes, sizes);
            const marks = sizes.map((n) => new Uint8Array(n));
            let left = sizes.reduce((a, b) => a + b, 0);
            if (!size) return counts.map((n) => new Uint8Array(n));
            // Row by row along the longest axis, until every class has a support.
            const { inner, outer, base0 } = gridRows(at, strides);
            const digit = new Int32Array(outer.length);
            const al = at[inner];
            const sl = strides[inner];
            const ml = marks[inner];
            let found = false;
            for (;;) {
                let base = base0;
                for (let k = 0; k < outer.length; k++)
                    base += at[outer[k]][digit[k]] * strides[outer[k]];
                let any = false;
                if (theta === undefined) {
                    for (let j = 0; j < al.length; j++) {
                        if (fails[base + al[j] * sl] !== 0) continue;
                        any = true;
                        if (ml[j] === 0) {
                            ml[j] = 1;
                            left--;
                        }
                    }
                } else {
                    for (let j = 0; j < al.length; j++) {
                        if (!(pcts[base + al[j] * sl] <= theta)) continue;
                        any = true;
                        if (ml[j] === 0) {
                            ml[j] = 1;
                            left--;
                        }
                    }
                }
                if (any) {
                    for (let k = 0; k < outer.length; k++) {
                        const mk = marks[outer[k]];
                        if (mk[digit[k]] === 0) {
                            mk[digit[k]] = 1;
                            left--;
                        }
                    }
                    if (!found) {
                        // The axes of one class have a support at last.
                        found = true;
                        for (let p = 0; p < marks.length; p++)
                            if (p !== inner && sizes[p] === 1) {
                                marks[p][0] = 1;
                                left--;
                            }
                    }
                }
                if (left === 0) break;
                let k = outer.length - 1;
                while (k >= 0 && ++digit[k] === sizes[outer[k]]) digit[k--] = 0;
                if (k < 0) break;
            }
            return marks.map((m, p) => {
                const out = new Uint8Array(counts[p]);
                axes[p].forEach((rc, k) => (out[rc] = m[k]));
                return out;
            });
        };
        // The least utilisation of a limit anywhere in the domains, by the same bounds.
        const leastPct = (doms) => {
            const ctx = boundsContext(doms, -1, -1, new Map());
            if (!rule.when.every(ctx.holds)) return 0;
            const v = rule.value.bounds(ctx.read);
            let least = 0;
            if (rule.max) {
                const m = rule.max.bounds(ctx.read);
                if (v[0] >= 0 && m[1] > 0) least = Math.max(least, (v[0] / m[1]) * 100);
            }
            if (rule.min) {
                const m = rule.min.bounds(ctx.read);
                if (m[0] >= 0 && v[1] > 0) least = Math.max(least, (m[0] / v[1]) * 100);
            }
            return least;
        };
        // The least utilisation anywhere in the domains: read off the grid when
        // it has few enough points, else by the bounds.
        // With `along` (a position), the least for each of its rule classes, with
        // that class fixed: Infinity for those not in the domains.
        const leastOn = (doms, along = -1) => {
            if (rule.kind !== 'limit') return along < 0 ? 0 : new Float64Array(counts[along]);
            const { axes, sizes, size } = axesOf(doms);
            if (size > eng.gridLimit) {
                if (along < 0) return leastPct(doms);
                const out = new Float64Array(counts[along]).fill(Infinity);
                const index = scope[along];
                for (const cls of doms[index]) {
                    const rc = map[along][cls];
                    if (out[rc] !== Infinity) continue;
                    const one = doms.slice();
                    one[index] = [cls];
                    out[rc] = leastPct(one);
                }
                return out;
            }
            const { at, strides, pcts } = gridFigures(axes, sizes);
            // Row by row; per class of `along`, or all at once.
            const least = new Float64Array(along < 0 ? 1 : counts[along]).fill(Infinity);
            if (!size) return along < 0 ? least[0] : least;
            const { inner, outer, base0 } = gridRows(at, strides);
            const digit = new Int32Array(outer.length);
            const al = at[inner];
            const sl = strides[inner];
            // Where the class of `along` is read from: the row, a digit, or its one class.
            const by = along < 0 ? -1 : along === inner ? -2 : outer.indexOf(along);
            for (;;) {
                let base = base0;
                for (let k = 0; k < outer.length; k++)
                    base += at[outer[k]][digit[k]] * strides[outer[k]];
                if (by === -2) {
                    const rcs = axes[inner];
                    for (let j = 0; j < al.length; j++) {
                        const x = pcts[base + al[j] * sl];
                        if (x < least[rcs[j]]) least[rcs[j]] = x;
                    }
                } else {
                    let row = Infinity;
                    for (let j = 0; j < al.length; j++) {
                        const x = pcts[base + al[j] * sl];
                        if (x < row) row = x;
                    }
                    const k = along < 0 ? 0 : axes[along][by >= 0 ? digit[by] : 0];
                    if (row < least[k]) least[k] = row;
                }
                let k = outer.length - 1;
                while (k >= 0 && ++digit[k] === sizes[outer[k]]) digit[k--] = 0;
                if (k < 0) break;
            }
            return along < 0 ? least[0] : least;
        };
        const names = new Map();
        const parsed = (name) => {
            let n = names.get(name);
            if (!n) {
                const { head, tail } = parseName(name);
                n = { head, tail };
                if (head === 'derived') n.d = cat.derivedById.get(tail);
                else if (head !== 'req') n.index = cat.stepById.get(head).index;
                names.set(name, n);
            }
            return n;
        };
        // What the rule reads, as intervals over the domains (step `at` fixed to
        // `cls`), and whether a condition holds, or fails, all over them.
        const boundsContext = (doms, at, cls, cache) => {
            const options = (index) => {
                const p = pos.get(index);
                return (index === at ? [cls] : doms[index]).map((k) => reps[p][map[p][k]]);
            };
            const ids = (index) => {
                const key = index === at ? null : 'ids ' + index;
                if (key && cache.has(key)) return cache.get(key);
                const out = new Set(options(index).map((o) => o.id));
                if (key) cache.set(key, out);
                return out;
            };
            const derived = new Map();
            const atId = at >= 0 ? cat.steps[at].id : null;
            const read = (name) => {
                const { head, tail, index, d } = parsed(name);
                if (head === 'req') {
                    const v = cat.names.get(name).fn(env);
                    return Number.isNaN(v) ? [Infinity, -Infinity] : [v, v];
                }
                if (head === 'derived') {
                    // One that does not read the step tried is the same for every class of it.
                    const shared = !d.steps.has(atId);
                    const store = shared ? cache : derived;
                    let out = store.get(name);
                    if (!out) {
                        out = d.expr.bounds(read);
                        store.set(name, out);
                    }
                    return out;
                }
                const p = pos.get(index);
                const col = attrs(p, tail);
                if (index === at) {
                    const v = col[map[p][cls]];
                    return [v, v];
                }
                let out = cache.get(name);
                if (out) return out;
                let lo = Infinity;
                let hi = -Infinity;
                const mp = map[p];
                for (const k of doms[index]) {
                    const v = col[mp[k]];
                    if (v < lo) lo = v;
                    if (v > hi) hi = v;
                }
                out = [lo, hi];
                cache.set(name, out);
                return out;
            };
            return {
                read,
                holds: (c) =>
                    c.req !== undefined
                        ? c.values.includes(String(reqs[c.req]))
                        : [...ids(c.step)].every((id) => c.values.includes(id)),
                never: (c) =>
                    c.req !== undefined
                        ? !c.values.includes(String(reqs[c.req]))
                        : [...ids(c.step)].every((id) => !c.values.includes(id)),
            };
        };
        return {
            rule: ruleIndex,
            scope,
            counts,
            map,
            lazy: true,
            limit: rule.kind === 'limit',
            judge,
            holdsAlong,
            gridSupports,
            mayHold,
            mayHoldAll,
            holdsAll,
            leastOn,
        };
    }

    // A lazy rule at problem classes, one per step of its scope.
    function judgeAt(c, classes) {
        return c.judge(c.scope.map((index, p) => c.map[p][classes[index]]));
    }

    // Revises a lazy rule's domains: with every step of it fixed, it holds or
    // not; with one step open, that step keeps the classes it holds with; with
    // more, each open step keeps the classes with which the bounds of the others
    // leave it a chance. Returns the steps it narrowed, or null on failure.
    function reviseLazy(c, doms, used) {
        const open = c.scope.filter((index) => doms[index].length > 1);
        const classes = c.scope.map((index) => doms[index][0]);
        if (!open.length) {
            if (!c.judge(c.scope.map((index, p) => c.map[p][classes[p]])).fails) return [];
            used.add(c.rule, -1);
            return null;
        }
        if (open.length > 1 && c.holdsAll(doms)) return [];
        // Few enough combinations left: every class is weighed exactly.
        const exact = open.length > 1 ? c.gridSupports(doms) : null;
        const narrowed = [];
        for (const index of open) {
            let kept;
            if (open.length === 1) {
                const ok = c.holdsAlong(classes, c.scope.indexOf(index), doms[index]);
                kept = doms[index].filter((cls, k) => ok[k] === 1);
            } else if (exact) {
                const p = c.scope.indexOf(index);
                kept = doms[index].filter((cls) => exact[p][c.map[p][cls]] === 1);
            } else {
                const ok = c.mayHoldAll(doms, index, doms[index], new Map());
                kept = doms[index].filter((cls, k) => ok[k]);
            }
            if (kept.length === doms[index].length) continue;
            used.add(c.rule, index);
            doms[index] = kept;
            if (!kept.length) {
                used.add(c.rule, -1);
                return null;
            }
            narrowed.push(index);
        }
        return narrowed;
    }

    function byStepOf(cat, cons) {
        const byStep = cat.steps.map(() => []);
        cons.forEach((c, ci) => c.scope.forEach((index) => byStep[index].push(ci)));
        return byStep;
    }

    // The requirements an expression reads, through derived values too.
    function exprReqs(cat, expr, out) {
        for (const name of expr.refs) {
            const { head, tail } = parseName(name);
            if (head === 'req') out.add(tail);
            else if (head === 'derived') exprReqs(cat, cat.derivedById.get(tail).expr, out);
        }
        return out;
    }

    // A limit judged at every combination of classes (numbered in the order of
    // the table's enumeration): { fails, pcts }, whether each breaks the limit
    // exactly as ruleStatus would judge it, and its utilisation in percent (no
    // number: beyond any bound). Each of
    // value, max and min is evaluated once per combination and kept per set of
    // requirements it reads: a requirement typed anew recomputes only what
    // reads it.
    function limitFigures(eng, rule, scope, reps, reqs) {
        const cat = eng.cat;
        if (!eng.values.has(rule)) eng.values.set(rule, new Map());
        const known = eng.values.get(rule);
        if (known.size > TABLE_LIMIT) known.clear();
        const counts = reps.map((r) => r.length);
        // Worked out over the grid of the rule's classes at once: each derived
        // value over the steps it reads (axes numbered by step), and kept for as
        // long as those steps show the same classes and the requirements it reads
        // stay the same, so that rules reading it alike share it.
        const env = { assign: new Array(cat.steps.length).fill(null), reqs };
        const classKeys = new Map();
        scope.forEach((index, p) => classKeys.set(index, reps[p].map((o) => o.index).join(',')));
        const read = (name) => {
            const { head, tail } = parseName(name);
            if (head === 'req') return Expr.constant(cat.names.get(name).fn(env));
            if (head === 'derived') {
                const d = cat.derivedById.get(tail);
                const key =
                    name +
                    '|' +
                    [...d.steps].map((id) => classKeys.get(cat.stepById.get(id).index)).join('/') +
                    '|' +
                    [...d.reqs, ...d.optional].map((q) => String(reqs[q])).join('\u0001');
                let col = eng.columns.get(key);
                if (!col) {
                    col = d.expr.columns(read);
                    if (eng.columnValues > COLUMN_BUDGET) {
                        eng.columns.clear();
                        eng.columnValues = 0;
                    }
                    eng.columns.set(key, col);
                    eng.columnValues += col.data.length;
                }
                return col;
            }
            const index = cat.stepById.get(head).index;
            return stepColumn(index, reps[scope.indexOf(index)], tail);
        };
        const grid = {
            dims: scope,
            sizes: counts,
            data: new Float64Array(counts.reduce((a, b) => a * b, 1)),
        };
        const column = (key) => {
            if (!rule[key]) return null;
            const reads = [...exprReqs(cat, rule[key], new Set())].sort();
            const cacheKey = key + ' ' + reads.map((q) => q + '=' + String(reqs[q])).join('\u0001');
            if (known.has(cacheKey)) return known.get(cacheKey);
            // Spread over every step of the rule, in the order of its combinations.
            const out = Expr.spread(rule[key].columns(read), grid);
            known.set(cacheKey, out);
            return out;
        };
        const value = column('value');
        const max = column('max');
        const min = column('min');
        // Combinations outside the rule's conditions on steps are not judged.
        const conds = rule.when
            .filter((c) => c.req === undefined)
            .map((c) => {
                const p = scope.indexOf(c.step);
                return { p, in: reps[p].map((o) => c.values.includes(o.id)) };
            });
        const bounds = [
            ['max', max],
            ['min', min],
        ].filter(([, column]) => column);
        const { fails, pcts } = judgeGrid(counts, conds, value, bounds);
        return { fails, pcts };
    }

    // A limit judged at every point of a grid (the last axis fastest) from its
    // value and bounds there: whether it breaks each, exactly as ruleStatus
    // would judge it, and its utilisation in percent (no number: beyond any
    // bound); 0 and kept where `conds` (on the class of one axis each) leave
    // the point out.
    function judgeGrid(sizes, conds, value, bounds) {
        const size = value.length;
        const fails = new Uint8Array(size);
        const pcts = new Float64Array(size);
        let judged = null;
        if (conds.length) {
            // Each condition clears the runs of points whose class on its axis is out.
            judged = new Uint8Array(size).fill(1);
            for (const c of conds) {
                let run = 1;
                for (let p = sizes.length - 1; p > c.p; p--) run *= sizes[p];
                const n = sizes[c.p];
                for (let base = 0; base < size; base += run * n)
                    for (let k = 0; k < n; k++)
                        if (!c.in[k]) judged.fill(0, base + k * run, base + (k + 1) * run);
            }
        }
        for (const [bound, column] of bounds) {
            for (let t = 0; t < size; t++) {
                if (judged && judged[t] === 0) continue;
                if (!boundKept(bound, value[t], column[t])) fails[t] = 1;
                pcts[t] = Math.max(pcts[t], boundPct(bound, value[t], column[t]));
            }
        }
        for (let t = 0; t < size; t++) if (Number.isNaN(pcts[t])) pcts[t] = Infinity;
        return { fails, pcts };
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

    // What a decision did, in order: the rules that left a step with nothing (or
    // were broken with every step of theirs fixed), and per step the rules that
    // removed classes from it, each with when.
    class Trace {
        constructor(steps) {
            this.time = 0;
            this.failed = [];
            this.removed = Array.from({ length: steps }, () => []);
        }
        add(rule, index) {
            this.time++;
            if (index < 0) this.failed.push([rule, this.time]);
            else this.removed[index].push([this.time, rule]);
        }
        // The same record, to be carried on by another decision.
        clone() {
            const out = Object.create(Trace.prototype);
            out.time = this.time;
            out.failed = this.failed.slice();
            out.removed = this.removed.map((events) => events.slice());
            return out;
        }
        // After a failed decision, the rules that can be to blame: those that
        // failed, and whoever removed classes, before it, from a step that one of
        // the blamed rules read when it failed or removed something. What was
        // removed later, or from other steps, cannot have made them do so: the
        // blamed rules fail the same way without the others.
        // With `at` (a step), the rules to blame for whatever was removed from it.
        core(cat, at) {
            const out = new Set();
            const until = new Float64Array(this.removed.length).fill(-1);
            const done = new Int32Array(this.removed.length);
            const queue = [];
            const blame = (rule, time) => {
                out.add(rule);
                for (const index of cat.rules[rule].stepIdx) {
                    if (until[index] >= time) continue;
                    until[index] = time;
                    queue.push(index);
                }
            };
            if (at === undefined) for (const [rule, time] of this.failed) blame(rule, time);
            else for (const [time, rule] of this.removed[at]) blame(rule, time);
            while (queue.length) {
                const index = queue.pop();
                const events = this.removed[index];
                // Events come in time order: those before the bound not yet taken.
                while (done[index] < events.length && events[done[index]][0] < until[index]) {
                    const [time, rule] = events[done[index]++];
                    blame(rule, time);
                }
            }
            return out;
        }
    }

    // A table's rows by the class of each of its steps (each list in row order),
    // and per class the row that last supported it.
    function rowIndex(tuples, m, counts) {
        const rows = tuples.length / m;
        const out = [];
        for (let p = 0; p < m; p++) {
            const start = new Int32Array(counts[p] + 1);
            for (let r = 0; r < rows; r++) start[tuples[r * m + p] + 1]++;
            for (let k = 0; k < counts[p]; k++) start[k + 1] += start[k];
            const fill = start.slice(0, counts[p]);
            const list = new Int32Array(rows);
            for (let r = 0; r < rows; r++) list[fill[tuples[r * m + p]]++] = r;
            out.push({ start, list, residue: new Int32Array(counts[p]).fill(-1) });
        }
        return out;
    }

    function rowAlive(t, m, r, alive) {
        for (let q = 0, b = r * m; q < m; q++) if (alive[q][t[b + q]] === 0) return false;
        return true;
    }

    // Removes from the domains every class that a table no longer supports, until
    // nothing changes. Notes in `used` each rule that removed something. False when
    // a step is left with nothing.
    function propagate(cons, byStep, doms, used, changed, seeds) {
        // Tables are cheap to revise and rules judged by search dear: the tables
        // settle first, and a rule judged by search is revised only then, so that
        // it sees the domains the tables leave (the result is the same either way).
        const queued = new Uint8Array(cons.length);
        const tables = [];
        const lazy = [];
        const push = (ci) => {
            if (!queued[ci]) {
                queued[ci] = 1;
                (cons[ci].lazy ? lazy : tables).push(ci);
            }
        };
        if (changed) for (const index of changed) byStep[index].forEach(push);
        else if (seeds) seeds.forEach(push);
        else cons.forEach((c, ci) => push(ci));
        for (let th = 0, lh = 0; th < tables.length || lh < lazy.length;) {
            const ci = th < tables.length ? tables[th++] : lazy[lh++];
            queued[ci] = 0;
            const c = cons[ci];
            if (c.lazy) {
                const narrowed = reviseLazy(c, doms, used);
                if (narrowed === null) return false;
                for (const index of narrowed)
                    for (const other of byStep[index]) if (other !== ci) push(other);
                // Narrowing one step can narrow another of the same rule.
                if (narrowed.length) push(ci);
                continue;
            }
            const m = c.scope.length;
            // Loops go over the classes alive, not all of a step's: a step of a
            // thousand values fixed to one costs one.
            const { alive, supported, aliveList, live } = c;
            for (let p = 0; p < m; p++) {
                alive[p].fill(0);
                supported[p].fill(0);
                const map = c.map[p];
                const al = alive[p];
                const list = aliveList[p];
                let n = 0;
                for (const cls of doms[c.scope[p]]) {
                    const rc = map[cls];
                    if (al[rc] === 0) {
                        al[rc] = 1;
                        list[n++] = rc;
                    }
                }
                live[p] = n;
            }
            // Each class still alive first tries the row that supported it last
            // time; a row found supports the classes of its other steps too. The
            // classes left look among their own rows, or, when those are many, all
            // of them look in one pass over the table.
            const t = c.tuples;
            const rows = c.rows !== undefined ? c.rows : t.length / m;
            const index = c.index || (c.index = rowIndex(t, m, c.counts));
            const mark = (r) => {
                for (let q = 0, b = r * m; q < m; q++) supported[q][t[b + q]] = 1;
            };
            let open = 0;
            let rowsLeft = 0;
            // The step whose classes still alive have the fewest rows: every row
            // that can support anything is among those.
            let by = 0;
            let byRows = Infinity;
            for (let p = 0; p < m; p++) {
                const { start, residue } = index[p];
                const list = aliveList[p];
                const n = live[p];
                let aliveRows = 0;
                for (let k = 0; k < n; k++) {
                    const v = list[k];
                    aliveRows += start[v + 1] - start[v];
                    if (supported[p][v] === 1) continue;
                    const r = residue[v];
                    if (r >= 0 && r < rows && rowAlive(t, m, r, alive)) mark(r);
                }
                if (aliveRows < byRows) {
                    by = p;
                    byRows = aliveRows;
                }
                for (let k = 0; k < n; k++) {
                    const v = list[k];
                    if (supported[p][v] === 0) {
                        open++;
                        rowsLeft += start[v + 1] - start[v];
                    }
                }
            }
            if (open > 0 && (rowsLeft * 2 > rows || byRows < rowsLeft)) {
                // Only the rows of that step's classes still alive.
                const { start, list } = index[by];
                for (let j = 0; j < live[by] && open > 0; j++) {
                    const v0 = aliveList[by][j];
                    for (let k = start[v0], end = start[v0 + 1]; k < end && open > 0; k++) {
                        const r = list[k];
                        if (r >= rows) break;
                        if (!rowAlive(t, m, r, alive)) continue;
                        for (let q = 0, b = r * m; q < m; q++) {
                            const v = t[b + q];
                            if (supported[q][v] === 0) {
                                supported[q][v] = 1;
                                index[q].residue[v] = r;
                                open--;
                            }
                        }
                    }
                }
            } else if (open > 0) {
                for (let p = 0; p < m; p++) {
                    const { start, list, residue } = index[p];
                    for (let j = 0; j < live[p]; j++) {
                        const v = aliveList[p][j];
                        if (supported[p][v] === 1) continue;
                        for (let k = start[v], end = start[v + 1]; k < end; k++) {
                            const r = list[k];
                            if (r >= rows) break;
                            if (rowAlive(t, m, r, alive)) {
                                residue[v] = r;
                                mark(r);
                                break;
                            }
                        }
                    }
                }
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
                used.add(c.rule, index);
                doms[index] = kept;
                if (!kept.length) {
                    used.add(c.rule, -1);
                    return false;
                }
                for (const other of byStep[index]) if (other !== ci) push(other);
            }
        }
        return true;
    }

    // Depth first from the smallest domain; `found`, when given, receives the
    // class of every step of the completion found.
    function search(cons, byStep, doms, used, found) {
        // The hard conflicts are in the rules judged by search: the smallest open
        // step one of them reads, with another step of it open, comes first; only
        // then the smallest open step of all. Branching on a step none of them
        // reads would only repeat their proofs once per class of it.
        let best = -1;
        for (const c of cons) {
            if (!c.lazy) continue;
            let open = 0;
            for (const index of c.scope) if (doms[index].length > 1) open++;
            if (open < 2) continue;
            for (const index of c.scope)
                if (doms[index].length > 1 && (best < 0 || doms[index].length < doms[best].length))
                    best = index;
        }
        if (best < 0)
            for (let i = 0; i < doms.length; i++) {
                if (doms[i].length > 1 && (best < 0 || doms[i].length < doms[best].length))
                    best = i;
            }
        if (best < 0) {
            if (found) doms.forEach((d, i) => (found[i] = d[0]));
            return true;
        }
        for (const cls of doms[best]) {
            const next = doms.slice();
            next[best] = [cls];
            if (
                propagate(cons, byStep, next, used, [best]) &&
                search(cons, byStep, next, used, found)
            )
                return true;
        }
        return false;
    }

    // The combinations of a rule's table that break it, as a table of their own
    // (kept on the table, which only the requirements it reads make), or null
    // for a rule judged by search. Once leaving out some rules is known not to
    // help, leaving out this one as well can only help where it is broken: the
    // search looks there alone.
    const BROKEN_LIMIT = 200000;
    function brokenTable(model, ruleIndex) {
        const e = model.cons.find((c) => c.rule === ruleIndex);
        if (!e || e.lazy) return null;
        if (e.broken !== undefined) return e.broken;
        const m = e.scope.length;
        let size = 1;
        for (const n of e.counts) size *= n;
        if (size > BROKEN_LIMIT) return (e.broken = null);
        const allowed = new Uint8Array(size);
        for (let b = 0; b < e.tuples.length; b += m) {
            let k = 0;
            for (let p = 0; p < m; p++) k = k * e.counts[p] + e.tuples[b + p];
            allowed[k] = 1;
        }
        const rows = size - e.tuples.length / m;
        const tuples = new Int32Array(rows * m);
        for (let k = 0, r = 0; k < size; k++) {
            if (allowed[k]) continue;
            for (let p = m - 1, t = k; p >= 0; p--) {
                tuples[r * m + p] = t % e.counts[p];
                t = Math.floor(t / e.counts[p]);
            }
            r++;
        }
        e.broken = withScratch({
            rule: ruleIndex,
            scope: e.scope,
            counts: e.counts,
            map: e.map,
            tuples,
            fails: true,
            limit: false,
        });
        return e.broken;
    }

    // What a decision is kept under: the classes fixed (by step, -1 = free), the
    // rules left out and the one searched only where it breaks.
    function classesKey(classes, skip, broken) {
        return (
            classes.join(',') +
            '/' +
            (skip ? skip.join(',') : '') +
            (broken !== undefined ? ' broken ' + broken : '')
        );
    }
    // The same from options by step (null = free).
    function decisionKey(model, fixed, skip) {
        return classesKey(classesOf(model, fixed), skip);
    }

    // Of two rules, the one with fewer combinations that break it (a rule judged
    // by search counts as all).
    function fewerBroken(model, i, j) {
        const rows = (r) => {
            const t = brokenTable(model, r);
            return t ? t.tuples.length / t.scope.length : Infinity;
        };
        return rows(i) < rows(j) ? i : j;
    }

    // The rules of a model but those left out, and with `broken` (a rule with a
    // table) its combinations that break it.
    function consFor(model, skip, broken) {
        if (!skip) return model.cons;
        const cons = model.cons.filter((c) => !skip.includes(c.rule));
        if (broken !== undefined) cons.push(brokenTable(model, broken));
        return cons;
    }

    // The domains of a model's steps with the classes given (-1 = free).
    function domainsOf(model, classes) {
        return classes.map((cls, i) => (cls >= 0 ? [cls] : model.steps[i].free));
    }

    // Whether the domains can be completed under `cons` (a rule with no step
    // left fails outright); `found`, when given, receives the completion.
    function solve(cons, byStep, doms, used, found) {
        return settle(cons, byStep, doms, used) && search(cons, byStep, doms, used, found);
    }

    // Propagates every rule over the domains (a rule with no step left fails
    // outright): false when that leaves a step with nothing.
    function settle(cons, byStep, doms, used) {
        let ok = doms.every((d) => d.length > 0);
        if (ok) {
            for (const c of cons) {
                if (c.scope.length === 0) {
                    used.add(c.rule, -1);
                    ok = false;
                }
            }
        }
        return ok && propagate(cons, byStep, doms, used, null);
    }

    // The classes of options by step (null = free: -1), leaving out step `except`.
    function classesOf(model, fixed, except) {
        return fixed.map((o, i) => (o && i !== except ? model.steps[i].classOf[o.index] : -1));
    }

    // Can `fixed` (options by step index, null = free) be completed so that every
    // rule other than those in `skip` (rule indexes) holds? { ok, used }, with
    // `used` the rules to blame when it cannot.
    // With `start` ({ state, at }: what prefixState propagated for the steps
    // before `at`, `fixed` fixing those and one class at `at`), nothing skipped:
    // from the state's domains, its record of what removed what carried on.
    function decide(eng, fixed, reqs, skip, broken, start) {
        const cat = eng.cat;
        const model = modelFor(eng, reqs);
        const classes = classesOf(model, fixed);
        const key = classesKey(classes, skip, broken);
        const known = model.decisions.get(key);
        if (known) return known;
        if (reuseSolution(model, classes, skip))
            return remember(model, key, { ok: true, used: new Set() });
        if (start) return remember(model, key, decideFrom(cat, model, classes, start));
        const used = new Trace(cat.steps.length);
        const cons = consFor(model, skip, broken);
        const byStep = skip ? byStepOf(cat, cons) : model.byStep;
        const doms = domainsOf(model, classes);
        const found = skip ? undefined : [];
        const ok = solve(cons, byStep, doms, used, found);
        if (ok && found) keepSolution(model, found);
        return remember(model, key, { ok, used: ok ? new Set() : used.core(cat) });
    }

    // The classes fixed before a step's options are weighed, propagated once for
    // all of them, with the record of what removed what: { doms (null: nothing
    // completes them), trace, member (the classes of the step still in) }.
    function prefixState(eng, model, classes, at) {
        const key = 'prefix ' + classes.join(',') + '/' + at;
        if (model.decisions.has(key)) return model.decisions.get(key);
        const trace = new Trace(eng.cat.steps.length);
        const doms = domainsOf(model, classes);
        if (!settle(model.cons, model.byStep, doms, trace))
            return remember(model, key, { doms: null, trace });
        const member = new Uint8Array(model.steps[at].size);
        for (const cls of doms[at]) member[cls] = 1;
        return remember(model, key, { doms, trace, member, removed: null });
    }

    // A decision from a prefixState: a class its propagation removed fails for
    // what removed things from that step (one set of rules for all such classes).
    function decideFrom(cat, model, classes, { state, at }) {
        if (!state.doms) return { ok: false, used: state.trace.core(cat) };
        if (!state.member[classes[at]]) {
            if (!state.removed) state.removed = state.trace.core(cat, at);
            return { ok: false, used: state.removed };
        }
        const used = state.trace.clone();
        const doms = state.doms.slice();
        doms[at] = [classes[at]];
        const found = [];
        const ok =
            propagate(model.cons, model.byStep, doms, used, [at]) &&
            search(model.cons, model.byStep, doms, used, found);
        if (ok) keepSolution(model, found);
        return { ok, used: ok ? new Set() : used.core(cat) };
    }

    // Completions found with every rule of a model, the latest first: a question
    // that differs from one of them only in a step or two it fixes is answered by
    // putting its classes there and checking the rules on those steps (the others
    // still hold), without a search; rules left out (`skip`) need no check.
    const SOLUTIONS_KEPT = 16;
    // With `skip` (rules given way on), the completion keeps every rule but
    // those, and is kept apart for questions that give way on the same.
    function keepSolution(model, found, skip) {
        const pool = solutionPool(model, skip);
        pool.unshift(found.slice());
        if (pool.length > SOLUTIONS_KEPT) pool.pop();
    }
    function solutionPool(model, skip) {
        if (!model.solutions) model.solutions = new Map();
        const key = skip ? skip.join(',') : '';
        let pool = model.solutions.get(key);
        if (!pool) model.solutions.set(key, (pool = []));
        return pool;
    }
    // The completion a question can reuse: a kept one with the question's classes
    // put in, when that keeps every rule not in `skip`; null when none does.
    // Those that keep every rule are tried first, then those kept for `skip`.
    function reuseSolution(model, classes, skip) {
        if (!model.solutions) return null;
        const pools = [model.solutions.get('')];
        if (skip) pools.push(model.solutions.get(skip.join(',')));
        for (const pool of pools) {
            for (const sol of pool || []) {
                const changed = [];
                for (let i = 0; i < classes.length && changed.length <= 2; i++)
                    if (classes[i] >= 0 && sol[i] !== classes[i]) changed.push(i);
                if (changed.length > 2) continue;
                const t = sol.slice();
                for (const i of changed) t[i] = classes[i];
                const seen = new Set();
                let holds = true;
                for (const i of changed) {
                    for (const ci of model.byStep[i]) {
                        if (seen.has(ci)) continue;
                        seen.add(ci);
                        if (skip && skip.includes(model.cons[ci].rule)) continue;
                        if (!holdsAt(model.cons[ci], t)) {
                            holds = false;
                            break;
                        }
                    }
                    if (!holds) break;
                }
                if (holds) {
                    if (changed.length && !skip) keepSolution(model, t);
                    return t;
                }
            }
        }
        return null;
    }
    // Whether a rule holds at a complete choice of classes (by step).
    function holdsAt(c, t) {
        if (c.lazy) return !c.judge(c.scope.map((index, p) => c.map[p][t[index]])).fails;
        if (!c.allowed) {
            // The table's combinations as one mark per combination number.
            let size = 1;
            for (const n of c.counts) size *= n;
            c.allowed = new Uint8Array(size);
            const m = c.scope.length;
            for (let b = 0; b < c.tuples.length; b += m) {
                let k = 0;
                for (let p = 0; p < m; p++) k = k * c.counts[p] + c.tuples[b + p];
                c.allowed[k] = 1;
            }
        }
        let k = 0;
        for (let p = 0; p < c.scope.length; p++) k = k * c.counts[p] + c.map[p][t[c.scope[p]]];
        return c.allowed[k] === 1;
    }

    // The domains of `classes` once every rule of the model (but those in
    // `skip`) is propagated; null when that leaves some step nothing. `from`,
    // when given, are such domains for fewer fixed classes: only what the
    // others change is propagated.
    // Those from the fixed classes alone are kept (callers must not change them):
    // the views of a selection's steps start from the same ones.
    function narrowed(eng, model, classes, from, skip) {
        const used = UNTRACED;
        const cons = consFor(model, skip);
        const byStep = skip ? byStepOf(eng.cat, cons) : model.byStep;
        if (!from) {
            const key = 'narrowed ' + classesKey(classes, skip);
            if (model.decisions.has(key)) return model.decisions.get(key);
            const doms = domainsOf(model, classes);
            return remember(model, key, settle(cons, byStep, doms, used) ? doms : null);
        }
        const doms = from.slice();
        const changed = [];
        classes.forEach((cls, i) => {
            if (cls < 0 || (doms[i].length === 1 && doms[i][0] === cls)) return;
            doms[i] = doms[i].includes(cls) ? [cls] : [];
            changed.push(i);
        });
        if (doms.some((d) => !d.length)) return null;
        return propagate(cons, byStep, doms, used, changed) ? doms : null;
    }

    // What a search records when nobody asks why it failed.
    const UNTRACED = { add() {} };

    // Keeps an answer for the model's requirements, within a bound on how many.
    function remember(model, key, answer) {
        if (model.decisions.size >= DECISION_LIMIT) model.decisions.clear();
        model.decisions.set(key, answer);
        return answer;
    }

    function solvable(eng, fixed, reqs) {
        return decide(eng, fixed, reqs, null).ok;
    }

    // A completion of the fixed classes under `cons`: the class of every step, or
    // null when there is none.
    function complete(eng, model, classes, cons) {
        const cat = eng.cat;
        const found = [];
        const used = new Trace(cat.steps.length);
        return solve(cons, byStepOf(cat, cons), domainsOf(model, classes), used, found)
            ? found
            : null;
    }

    // The same from domains where every rule but those numbered `seeds` already
    // holds (what propagating a looser set of the rules left): only those are
    // revised first. { found, doms } with the domains after propagation, or null.
    function completeFrom(eng, doms, cons, seeds) {
        if (doms.some((d) => !d.length) || cons.some((c) => c.scope.length === 0)) return null;
        const byStep = byStepOf(eng.cat, cons);
        const next = doms.slice();
        const used = new Trace(eng.cat.steps.length);
        if (!propagate(cons, byStep, next, used, null, seeds)) return null;
        const found = [];
        return search(cons, byStep, next.slice(), used, found) ? { found, doms: next } : null;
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
            if (rule.inputs.has(req.id) && reqEntered(reqs, req.id))
                hints.push({ kind: 'req', id: req.id });
        }
        return hints;
    }

    // Availability of one option at a step, judged against the choices of the
    // steps before it and the requirements; later steps only need some way to be
    // completed, so no step is ever left with nothing to choose.
    function optionStatus(eng, sel, stepId, optionId) {
        return optionsStatus(eng, sel, stepId, [optionId])[0];
    }

    // The same for several options of one step at once: the options that later
    // steps rule out are explained together, so that one proof serves all of them.
    function optionsStatus(eng, sel, stepId, optionIds) {
        const cat = eng.cat;
        const step = cat.stepById.get(stepId);
        const reqs = sel.reqs || {};
        const prefix = toAssign(cat, sel.choices, step.index);
        const out = [];
        const blocked = [];
        // The steps before, propagated once for all the options (when one needs it).
        let start = null;
        const from = () => {
            if (start) return start;
            const model = modelFor(eng, reqs);
            const state = prefixState(eng, model, classesOf(model, prefix), step.index);
            return (start = { state, at: step.index });
        };
        for (const optionId of optionIds) {
            const option = step.byId.get(String(optionId));
            if (!option) {
                out.push({ available: false, reasons: [{ kind: 'unknown' }] });
                continue;
            }
            if (option.discontinued) {
                out.push({
                    available: false,
                    reasons: [
                        {
                            kind: 'discontinued',
                            since: option.discontinued.since,
                            successor: option.successor || null,
                        },
                    ],
                });
                continue;
            }
            const fixed = prefix.slice();
            fixed[step.index] = option;
            const env = envFor(cat, fixed, reqs);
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
            if (reasons.length) out.push({ available: false, reasons });
            else if (decide(eng, fixed, reqs, null, undefined, from()).ok)
                out.push({ available: true, reasons: [] });
            else {
                const st = { available: false, reasons };
                blocked.push({ st, option });
                out.push(st);
            }
        }
        if (blocked.length) {
            const why = blockingRulesAt(
                eng,
                prefix,
                reqs,
                step.index,
                blocked.map((b) => b.option),
            );
            blocked.forEach((b, k) => b.st.reasons.push(...why[k]));
        }
        return out;
    }

    // Why `fixed` cannot be completed: the rules without which it could be (or,
    // when no single rule is to blame, the pairs of them).
    function blockingRules(eng, fixed, reqs, selfIndex) {
        if (selfIndex < 0) return blockingRulesAt(eng, fixed, reqs, -1, [null])[0];
        const prefix = fixed.slice();
        prefix[selfIndex] = null;
        return blockingRulesAt(eng, prefix, reqs, selfIndex, [fixed[selfIndex]])[0];
    }

    // The same for each of `options` at step `at` (none: `prefix` as it is), the
    // other steps as `prefix` has them. Only a rule that removed something in the
    // failed decision can be one of them; a pair needs its second rule among
    // those that removed something once the first is left out. The options ask
    // their questions in step: the ones that ask the same are decided together.
    function blockingRulesAt(eng, prefix, reqs, at, options) {
        const cat = eng.cat;
        const n = cat.rules.length;
        const items = options.map((option) => {
            const fixed = prefix.slice();
            if (at >= 0) fixed[at] = option;
            const hint = (rule) => ({
                kind: 'rule',
                rule,
                direct: false,
                fix: fixHints(cat, rule, fixed, reqs, at),
            });
            // The rules that removed something in a failed decision cannot all be
            // kept by any completion (the others changed nothing there): leaving
            // out rules none of which is among them cannot help.
            const base = decide(eng, fixed, reqs, null);
            return { option, fixed, hint, base, cores: [base.used], without: [] };
        });
        // Rules tied to something the user set come first: those are what can be
        // changed. The others only matter when nothing the user set is to blame.
        const preferred = (item, list) => {
            const hinted = list.map(item.hint);
            const changeable = hinted.filter((r) => r.fix.length);
            return changeable.length ? changeable : hinted;
        };
        const alone = (i) => cat.rules.map((r, k) => k).filter((k) => k !== i);
        // Each item that asks `skip` and has no failure that already answers it.
        // With `broken` (a rule of `skip` with a table), each item's `known(item)`
        // are rules that fail with the rest of `skip` left out but `broken` kept:
        // only a completion that breaks `broken` can then be one, and a failure
        // there fails with those rules and the ones found.
        const ask = (list, skip, broken, known) => {
            const open = [];
            const model = modelFor(eng, reqs);
            const answers = list.map((item) => {
                const core = item.cores.find((c) => skip.every((i) => !c.has(i)));
                if (core)
                    return remember(model, decisionKey(model, item.fixed, skip), {
                        ok: false,
                        used: core,
                    });
                open.push(item);
                return null;
            });
            if (open.length) {
                const table = broken !== undefined && brokenTable(model, broken);
                const got = decideMany(
                    eng,
                    open.map((item) => item.fixed),
                    at,
                    reqs,
                    skip,
                    table ? broken : undefined,
                );
                open.forEach((item, k) => {
                    let d = got[k];
                    if (!d.ok && table) {
                        const used = new Set([...known(item), ...d.used]);
                        for (const i of skip) used.delete(i);
                        // The answer to the question as asked, for whoever asks it.
                        d = remember(model, decisionKey(model, item.fixed, skip), {
                            ok: false,
                            used,
                        });
                    }
                    if (!d.ok) item.cores.push(d.used);
                    answers[list.indexOf(item)] = d;
                });
            }
            return answers;
        };
        // A rule that cannot be kept even alone fails every question that keeps it:
        // asked first, each such rule answers at once all the questions that leave
        // out others (a motor whose torque is too small for any screw is not
        // proved so again with each other rule left out in turn). Alone, a rule
        // that can be kept is quickly seen to be.
        for (let i = 0; i < n; i++) {
            const asking = items.filter((item) => !item.base.ok && item.base.used.has(i));
            if (asking.length) ask(asking, alone(i));
        }
        for (let i = 0; i < n; i++) {
            const asking = items.filter((item) => item.base.used.has(i));
            for (const item of items) if (!item.base.used.has(i)) item.without[i] = item.base;
            ask(asking, [i], i, (item) => item.base.used).forEach(
                (d, k) => (asking[k].without[i] = d),
            );
        }
        const result = new Array(items.length);
        const pairs = [];
        items.forEach((item, k) => {
            const single = cat.rules.filter((rule, i) => item.without[i].ok);
            if (single.length) result[k] = preferred(item, single);
            else pairs.push(k);
        });
        const found = new Map(pairs.map((k) => [k, new Set()]));
        for (let i = 0; i < n && pairs.length; i++) {
            for (let j = i + 1; j < n; j++) {
                const asking = pairs.filter((k) => items[k].without[i].used.has(j));
                if (!asking.length) continue;
                // Leaving out either alone fails: only where the other breaks can
                // both do. The search looks where fewer combinations break.
                const by = fewerBroken(modelFor(eng, reqs), i, j);
                ask(
                    asking.map((k) => items[k]),
                    [i, j],
                    by,
                    (item) => item.without[by === j ? i : j].used,
                ).forEach((d, m) => {
                    if (!d.ok) return;
                    found.get(asking[m]).add(cat.rules[i]);
                    found.get(asking[m]).add(cat.rules[j]);
                });
            }
        }
        for (const k of pairs) {
            const f = found.get(k);
            result[k] = f.size ? preferred(items[k], [...f]) : [{ kind: 'nocombination' }];
        }
        return result;
    }

    // decide() for each of `fixeds`, which differ only at step `at`, every rule
    // but those in `skip` kept: the classes of `at` not yet answered are tried
    // together. Each completion found answers its class (and every other that
    // can take its place); when none is left, the failure holds for all the
    // classes still open, and its rules are theirs.
    function decideMany(eng, fixeds, at, reqs, skip, broken) {
        if (fixeds.length === 1 || at < 0)
            return fixeds.map((f) => decide(eng, f, reqs, skip, broken));
        const cat = eng.cat;
        const model = modelFor(eng, reqs);
        const keyOf = (classes) => classesKey(classes, skip, broken);
        const base = classesOf(model, fixeds[0]);
        const answer = new Map(); // class at `at` -> decision
        const open = [];
        for (const f of fixeds) {
            const cls = model.steps[at].classOf[f[at].index];
            if (answer.has(cls) || open.includes(cls)) continue;
            const classes = base.slice();
            classes[at] = cls;
            const known = model.decisions.get(keyOf(classes));
            if (known) answer.set(cls, known);
            else if (reuseSolution(model, classes, skip))
                answer.set(cls, { ok: true, used: new Set() });
            else open.push(cls);
        }
        const settle = (cls, d) => {
            const classes = base.slice();
            classes[at] = cls;
            answer.set(cls, remember(model, keyOf(classes), d));
        };
        if (open.length === 1) {
            const f = fixeds.find((x) => model.steps[at].classOf[x[at].index] === open[0]);
            answer.set(open[0], decide(eng, f, reqs, skip, broken));
            open.length = 0;
        }
        const cons = consFor(model, skip, broken);
        const byStep = byStepOf(cat, cons);
        while (open.length) {
            const used = new Trace(cat.steps.length);
            const doms = domainsOf(model, base);
            doms[at] = open.slice();
            const found = [];
            if (!solve(cons, byStep, doms, used, found)) {
                const core = used.core(cat);
                for (const cls of open) settle(cls, { ok: false, used: core });
                break;
            }
            // The completion, with each class still open put in its place.
            const left = [];
            for (const cls of open) {
                const t = found.slice();
                t[at] = cls;
                const fits = cls === found[at] || byStep[at].every((ci) => holdsAt(cons[ci], t));
                if (fits) settle(cls, { ok: true, used: new Set() });
                else left.push(cls);
            }
            open.length = 0;
            open.push(...left);
        }
        return fixeds.map((f) => answer.get(model.steps[at].classOf[f[at].index]));
    }

    function stepStatus(eng, sel, stepId) {
        const cat = eng.cat;
        const step = cat.stepById.get(stepId);
        const list = optionsStatus(
            eng,
            sel,
            stepId,
            step.options.map((o) => o.id),
        );
        return step.options.map((o, k) => ({ option: o, ...list[k] }));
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

    // What each rule costs: the classes it tells apart at each of its steps and the
    // combinations of them its table holds for each set of requirements it reads,
    // most first.
    function ruleCosts(eng) {
        const cat = eng.cat;
        return cat.rules
            .map((rule) => {
                const { scope, counts } = ruleShape(eng, rule);
                return {
                    rule,
                    steps: scope.map((i) => cat.steps[i].id),
                    counts,
                    combinations: counts.reduce((a, b) => a * b, 1),
                };
            })
            .sort((a, b) => b.combinations - a.combinations);
    }

    return {
        Engine,
        engineOf,
        ruleCosts,
        lazyEntry,
        judgeAt,
        rowIndex,
        modelFor,
        buildModel,
        remember,
        decide,
        decisionKey,
        domainsOf,
        classesOf,
        narrowed,
        keepSolution,
        reuseSolution,
        solvable,
        complete,
        completeFrom,
        optionStatus,
        stepStatus,
        blockingRules,
        requirementsFeasible,
        revalidate,
    };
});
