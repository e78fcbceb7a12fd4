'use strict';
// An independent reading of a catalog file, to check the engine's answers by brute
// force: every complete code of the catalog is judged by every rule, and each
// question is answered by looking through the codes that fit the choices. It reads
// the catalog's JSON itself and shares nothing with the engine but the expression
// evaluator; it is meant for small catalogs only (the codes are kept in memory).

const Expr = require('../src/js/expr.js');

const entered = (reqs, id) => reqs[id] !== undefined && reqs[id] !== null && reqs[id] !== '';

class Reference {
    constructor(json) {
        this.json = json;
        this.steps = json.steps.map((s, index) => {
            let options;
            if (s.kind === 'range') {
                options = [];
                for (let k = 0; s.min + k * s.step <= s.max + 1e-9; k++) {
                    const x = Number((s.min + k * s.step).toFixed(6));
                    options.push({ id: String(x), value: x, attrs: {} });
                }
            } else {
                options = s.options.map((o) => ({
                    id: String(o.id),
                    attrs: o.attrs || {},
                    discontinued: o.discontinued,
                    successor: o.discontinued && o.discontinued.successor,
                }));
            }
            options.forEach((o, k) => (o.k = k));
            return {
                id: s.id,
                index,
                options,
                active: options.filter((o) => !o.discontinued).map((o) => o.k),
            };
        });
        this.stepOf = new Map(this.steps.map((s) => [s.id, s]));
        this.requirements = json.requirements;
        this.derived = new Map((json.derived || []).map((d) => [d.id, Expr.compile(d.expr)]));
        this.rules = json.rules.map((r) => this.readRule(r));
        if (this.rules.length > 31)
            throw new Error('the reference keeps at most 31 rules in a mask');
        const counted = (json.sizing && json.sizing.recommend) || [];
        this.counted = this.rules.filter((r) => counted.includes(r.id));
        this.compare = ((json.sizing && json.sizing.compare) || []).map((id) =>
            this.stepOf.get(id),
        );
        this.tables = new Map();
    }

    // A rule with the steps and requirements it reads, through derived values too.
    readRule(r) {
        const conds = (map) =>
            Object.entries(map || {}).map(([key, values]) => ({
                key,
                values: (Array.isArray(values) ? values : [values]).map(String),
            }));
        const rule = {
            id: r.id,
            kind: r.kind,
            notice: r.notice === true,
            when: conds(r.kind === 'exclude' ? r.match : r.when),
            then: conds(r.then),
            exprs: {},
        };
        const steps = new Set();
        const reqs = new Set();
        // A requirement read only inside given()'s first argument does not hold the rule back.
        const optional = new Set();
        const note = (key, soft) =>
            key.startsWith('req.') ? (soft ? optional : reqs).add(key.slice(4)) : steps.add(key);
        for (const c of [...rule.when, ...rule.then]) note(c.key, false);
        const visit = (expr, soft) => {
            for (const name of expr.refs) {
                const s = soft || expr.optional.includes(name);
                if (name.startsWith('derived.')) visit(this.derived.get(name.slice(8)), s);
                else
                    note(
                        name.includes('.') && !name.startsWith('req.')
                            ? name.slice(0, name.indexOf('.'))
                            : name,
                        s,
                    );
            }
        };
        for (const key of ['value', 'max', 'min']) {
            if (r[key] === undefined) continue;
            rule.exprs[key] = Expr.compile(r[key]);
            visit(rule.exprs[key], false);
        }
        rule.steps = this.steps.filter((s) => steps.has(s.id)).map((s) => s.index);
        rule.reqs = this.requirements.filter((q) => reqs.has(q.id)).map((q) => q.id);
        rule.inputs = this.requirements
            .filter((q) => reqs.has(q.id) || optional.has(q.id))
            .map((q) => q.id);
        return rule;
    }

    value(name, assign, reqs) {
        if (name.startsWith('req.')) {
            const q = this.requirements.find((x) => x.id === name.slice(4));
            if (q.kind === 'choice') {
                const o = q.options.find((x) => x.id === String(reqs[q.id]));
                return o && typeof o.value === 'number' ? o.value : NaN;
            }
            return entered(reqs, q.id) ? Number(reqs[q.id]) : NaN;
        }
        if (name.startsWith('derived.'))
            return this.derived.get(name.slice(8)).evaluate((n) => this.value(n, assign, reqs));
        const [stepId, attr] = name.split('.');
        const o = assign[this.stepOf.get(stepId).index];
        return attr === undefined ? o.value : o.attrs[attr];
    }

    // A rule on options that include its steps: null when it does not apply, else
    // { fails, value, limit, pct } (pct: the most of any bound used).
    judge(rule, assign, reqs) {
        if (rule.notice || !rule.reqs.every((q) => entered(reqs, q))) return null;
        const holds = (c) =>
            c.values.includes(
                c.key.startsWith('req.')
                    ? String(reqs[c.key.slice(4)])
                    : assign[this.stepOf.get(c.key).index].id,
            );
        if (!rule.when.every(holds)) return null;
        if (rule.kind === 'exclude') return { fails: true };
        if (rule.kind === 'require') return { fails: !rule.then.every(holds) };
        const get = (n) => this.value(n, assign, reqs);
        const v = rule.exprs.value.evaluate(get);
        let out = { fails: false, pct: 0 };
        for (const bound of ['max', 'min']) {
            if (!rule.exprs[bound]) continue;
            const limit = rule.exprs[bound].evaluate(get);
            const ok = bound === 'max' ? v <= limit + 1e-9 : v >= limit - 1e-9;
            const pct = bound === 'max' ? (100 * v) / limit : (100 * limit) / v;
            if (!ok && !out.fails) out = { fails: true, value: v, limit, pct: out.pct };
            out.pct = Math.max(out.pct, Number.isNaN(pct) ? Infinity : pct);
        }
        return out;
    }

    // Every complete code under a set of requirements: the rules it breaks (a bit
    // per rule) and its worst counted utilisation, by the mixed-radix number of its
    // options (the last step fastest). Each rule is judged once for every
    // combination of the options of its own steps, and each code reads those.
    codes(reqs) {
        const key = JSON.stringify(
            this.requirements.map((q) => (entered(reqs, q.id) ? String(reqs[q.id]) : null)),
        );
        if (this.tables.has(key)) return this.tables.get(key);
        const sizes = this.steps.map((s) => s.options.length);
        const judged = this.rules.map((rule) => {
            const dims = rule.steps.map((i) => sizes[i]);
            const count = dims.reduce((a, b) => a * b, 1);
            const fails = new Uint8Array(count);
            const pct = new Float64Array(count);
            const assign = this.steps.map(() => null);
            for (let n = 0; n < count; n++) {
                let rest = n;
                for (let p = dims.length - 1; p >= 0; p--) {
                    assign[rule.steps[p]] = this.steps[rule.steps[p]].options[rest % dims[p]];
                    rest = Math.floor(rest / dims[p]);
                }
                const j = this.judge(rule, assign, reqs);
                fails[n] = j && j.fails ? 1 : 0;
                pct[n] = j && this.counted.includes(rule) ? j.pct : 0;
            }
            return { steps: rule.steps, dims, fails, pct };
        });
        const total = sizes.reduce((a, b) => a * b, 1);
        const broken = new Uint32Array(total);
        const worst = new Float64Array(total);
        // Step by step, each rule read as soon as its last step has an option.
        const ending = sizes.map((x, i) =>
            judged
                .map((j, r) => r)
                .filter((r) =>
                    judged[r].steps.length
                        ? judged[r].steps[judged[r].steps.length - 1] === i
                        : i === 0,
                ),
        );
        const digit = sizes.map(() => 0);
        const walk = (i, n, mask, top) => {
            for (let k = 0; k < sizes[i]; k++) {
                digit[i] = k;
                let m = mask;
                let t = top;
                for (const r of ending[i]) {
                    const { steps, dims, fails, pct } = judged[r];
                    let at = 0;
                    for (let p = 0; p < steps.length; p++) at = at * dims[p] + digit[steps[p]];
                    if (fails[at]) m |= 1 << r;
                    if (pct[at] > t) t = pct[at];
                }
                const code = n * sizes[i] + k;
                if (i === sizes.length - 1) {
                    broken[code] = m;
                    worst[code] = t;
                } else {
                    walk(i + 1, code, m, t);
                }
            }
        };
        walk(0, 0, 0, 0);
        const table = { broken, worst, sizes };
        if (this.tables.size >= 2) this.tables.clear();
        this.tables.set(key, table);
        return table;
    }

    // Calls fn(n) for every code whose step i is fixed[i] (an option) or, when
    // fixed[i] is null, any option still offered.
    each(table, fixed, fn) {
        const lists = this.steps.map((s, i) => (fixed[i] ? [fixed[i].k] : s.active));
        const rec = (i, n) => {
            if (i === lists.length) return fn(n);
            for (const k of lists[i])
                if (rec(i + 1, n * table.sizes[i] + k) === false) return false;
            return true;
        };
        rec(0, 0);
    }

    fixedOf(choices, upTo) {
        return this.steps.map((s, i) =>
            upTo !== undefined && i >= upTo
                ? null
                : s.options.find(
                      (o) => choices[s.id] !== undefined && o.id === String(choices[s.id]),
                  ) || null,
        );
    }

    // The rules that break on their own, and the sets of broken rules of every
    // completion that breaks at most two (0: one that breaks none).
    completions(fixed, reqs) {
        const table = this.codes(reqs);
        const masks = new Set();
        this.each(table, fixed, (n) => {
            const m = table.broken[n];
            const rest = m & (m - 1);
            if ((rest & (rest - 1)) === 0) masks.add(m);
            return !masks.has(0);
        });
        return masks;
    }

    hints(rule, fixed, reqs, self) {
        return [
            ...rule.steps
                .filter((i) => i !== self && fixed[i])
                .map((i) => ({ kind: 'step', id: this.steps[i].id })),
            ...rule.inputs.filter((q) => entered(reqs, q)).map((q) => ({ kind: 'req', id: q })),
        ];
    }

    blocking(fixed, reqs, self) {
        const masks = this.completions(fixed, reqs);
        const without = (i, j) =>
            [...masks].some((m) => (m & ~((1 << i) | (j === undefined ? 0 : 1 << j))) === 0);
        const pick = (rules) => {
            const hinted = rules.map((r) => ({
                rule: r.id,
                direct: false,
                fix: this.hints(r, fixed, reqs, self),
            }));
            const changeable = hinted.filter((r) => r.fix.length);
            return changeable.length ? changeable : hinted;
        };
        const single = this.rules.filter((r, i) => without(i));
        if (single.length) return pick(single);
        // Pairs in the order they are met, each rule where it first appears.
        const paired = new Set();
        for (let i = 0; i < this.rules.length; i++) {
            for (let j = i + 1; j < this.rules.length; j++) {
                if (!without(i, j)) continue;
                paired.add(this.rules[i]);
                paired.add(this.rules[j]);
            }
        }
        if (paired.size) return pick([...paired]);
        return [{ kind: 'nocombination' }];
    }

    // The engine's answers as plain data: { available, reasons: [{ rule, direct, value, limit, fix } | { kind }] }.
    optionStatus(sel, stepId, optionId) {
        const step = this.stepOf.get(stepId);
        const option = step.options.find((o) => o.id === String(optionId));
        if (option.discontinued)
            return {
                available: false,
                reasons: [{ kind: 'discontinued', successor: String(option.successor) }],
            };
        const reqs = sel.reqs || {};
        const fixed = this.fixedOf(sel.choices, step.index);
        fixed[step.index] = option;
        const direct = [];
        for (const rule of this.rules) {
            if (!rule.steps.every((i) => fixed[i])) continue;
            const j = this.judge(rule, fixed, reqs);
            if (j && j.fails)
                direct.push({
                    rule: rule.id,
                    direct: true,
                    value: j.value,
                    limit: j.limit,
                    fix: this.hints(rule, fixed, reqs, step.index),
                });
        }
        if (direct.length) return { available: false, reasons: direct };
        if (this.completions(fixed, reqs).has(0)) return { available: true, reasons: [] };
        return { available: false, reasons: this.blocking(fixed, reqs, step.index) };
    }

    requirementsFeasible(reqs, choices) {
        const fixed = this.fixedOf(choices || {});
        if (this.completions(fixed, reqs).has(0)) return { feasible: true, reasons: [] };
        return { feasible: false, reasons: this.blocking(fixed, reqs, -1) };
    }

    revalidate(sel) {
        const choices = {};
        const dropped = [];
        for (const step of this.steps) {
            const id = sel.choices[step.id];
            if (id === undefined || id === null) continue;
            const st = this.optionStatus({ choices, reqs: sel.reqs }, step.id, id);
            if (st.available) choices[step.id] = String(id);
            else dropped.push({ step: step.id, option: String(id), reasons: st.reasons });
        }
        return { choices, dropped };
    }

    // The smallest worst counted utilisation over the completions that break
    // nothing; Infinity when there is none.
    best(fixed, reqs) {
        const table = this.codes(reqs);
        let best = Infinity;
        this.each(table, fixed, (n) => {
            if (table.broken[n] === 0 && table.worst[n] < best) best = table.worst[n];
        });
        return best;
    }

    // Over the completions that break none of the rules but those of `ids`
    // (limits), the least of the most any of them is used: Infinity when no
    // such completion is left.
    leastOver(fixed, reqs, ids) {
        const table = this.codes(reqs);
        const rules = ids.map((id) => this.rules.findIndex((r) => r.id === id));
        const allowed = rules.reduce((m, i) => m | (1 << i), 0);
        const sizes = table.sizes;
        const assign = this.steps.map(() => null);
        let least = Infinity;
        this.each(table, fixed, (n) => {
            if ((table.broken[n] & ~allowed) !== 0) return;
            for (let i = sizes.length - 1, rest = n; i >= 0; i--) {
                assign[i] = this.steps[i].options[rest % sizes[i]];
                rest = Math.floor(rest / sizes[i]);
            }
            let most = 0;
            for (const i of rules) {
                const j = this.judge(this.rules[i], assign, reqs);
                if (j) most = Math.max(most, j.pct);
            }
            if (most < least) least = most;
        });
        return least;
    }

    // { option, pct } of the option with the best completion, or null.
    recommendation(sel, stepId) {
        const step = this.stepOf.get(stepId);
        let found = null;
        for (const k of step.active) {
            const option = step.options[k];
            if (!this.optionStatus(sel, stepId, option.id).available) continue;
            const fixed = this.fixedOf(sel.choices, step.index);
            fixed[step.index] = option;
            const pct = this.best(fixed, sel.reqs || {});
            if (!found || pct < found.pct - 1e-9) found = { option: option.id, pct };
        }
        return found && found.pct > 0 ? found : null;
    }

    // Every combination of the comparison steps (chosen ones stay) that some
    // completion passes with, by its best utilisation.
    candidates(sel, count) {
        const reqs = sel.reqs || {};
        const base = this.fixedOf(sel.choices);
        const out = [];
        const walk = (k, fixed) => {
            if (k === this.compare.length) {
                const pct = this.best(fixed, reqs);
                if (pct < Infinity)
                    out.push({ choices: this.compare.map((s) => fixed[s.index].id), pct });
                return;
            }
            const step = this.compare[k];
            for (const i of base[step.index] ? [base[step.index].k] : step.active) {
                const next = fixed.slice();
                next[step.index] = step.options[i];
                walk(k + 1, next);
            }
        };
        walk(0, base);
        out.sort((a, b) => a.pct - b.pct);
        return out.slice(0, count);
    }
}

module.exports = { Reference };
