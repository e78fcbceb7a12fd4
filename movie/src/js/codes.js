// Model codes: built from choices, and typed or pasted codes decoded and judged.
(function (root, factory) {
    if (typeof module === 'object' && module.exports) {
        module.exports = factory(require('./catalog-model.js'), require('./availability.js'));
    } else {
        (root.BX = root.BX || {}).codes = factory(root.BX.model, root.BX.availability);
    }
})(typeof globalThis !== 'undefined' ? globalThis : this, function (Model, Availability) {
    'use strict';
    const { toAssign, envFor, reqEntered, ruleStatus, normalizeCode } = Model;
    const { solvable, blockingRules } = Availability;

    // ---- codes ------------------------------------------------------------

    function buildCode(cat, choices) {
        const segments = cat.steps.map((step) => {
            const o =
                choices && choices[step.id] !== undefined
                    ? step.byId.get(String(choices[step.id]))
                    : null;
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
            return done([
                { kind: 'prefix', expected: cat.prefix, found: text.slice(0, cat.prefix.length) },
            ]);
        }
        const codeOf = (step, seg) => step.options.find((o) => o.code.toUpperCase() === seg);
        let pos = cat.prefix.length;
        const missing = [];
        // Withdrawn codes are named, and the rest of the code is still judged.
        const withdrawn = [];
        const sep = cat.separator;
        for (let i = 0; i < cat.steps.length; i++) {
            const step = cat.steps[i];
            const next = cat.steps[i + 1];
            if (pos >= text.length) {
                missing.push(step.id);
                continue;
            }
            // A separator where none belongs (after the prefix), or one too many.
            if (
                !step.join &&
                sep &&
                text.startsWith(sep, pos) &&
                !step.options.some((o) => o.code.toUpperCase().startsWith(sep))
            ) {
                return done([{ kind: 'stray', step: step.id, join: sep, found: text.slice(pos) }]);
            }
            if (step.join && !text.startsWith(step.join, pos)) {
                return done([
                    {
                        kind: 'separator',
                        step: step.id,
                        after: cat.steps[i - 1] ? cat.steps[i - 1].id : null,
                        join: step.join,
                        found: text.slice(pos),
                    },
                ]);
            }
            pos += step.join.length;
            if (step.join && sep && text.startsWith(sep, pos)) {
                return done([
                    {
                        kind: 'doubled',
                        step: step.id,
                        join: step.join,
                        found: text.slice(pos - step.join.length),
                    },
                ]);
            }
            let seg;
            if (!next || next.join) {
                // The last segment ends at a further separator too: what follows is extra.
                const end = text.indexOf(next ? next.join : cat.separator, pos);
                seg = end < 0 ? text.slice(pos) : text.slice(pos, end);
            } else {
                // The next segment follows without a separator: take the longest code.
                const codes = step.options.map((o) => o.code.toUpperCase()).concat(['?']);
                seg = codes
                    .filter((c) => text.startsWith(c, pos))
                    .sort((x, y) => y.length - x.length)[0];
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
            const retired = cat.retired.find(
                (r) =>
                    r.step === step.id &&
                    String(r.code !== undefined ? r.code : r.id).toUpperCase() === seg,
            );
            if (retired) {
                const successor =
                    retired.successor !== undefined
                        ? step.byId.get(String(retired.successor)) || null
                        : null;
                withdrawn.push({
                    kind: 'retired',
                    step: step.id,
                    segment: seg,
                    since: retired.since,
                    label: retired.label,
                    successor,
                });
                continue;
            }
            // Two codes written without the separator between them.
            if (next && next.join) {
                for (const o of step.options) {
                    const c = o.code.toUpperCase();
                    if (
                        seg.length > c.length &&
                        seg.startsWith(c) &&
                        codeOf(next, seg.slice(c.length))
                    ) {
                        return done([
                            {
                                kind: 'joined',
                                step: step.id,
                                next: next.id,
                                segment: seg,
                                split: [o.code, codeOf(next, seg.slice(c.length)).code],
                                join: next.join,
                            },
                        ]);
                    }
                }
            }
            // A range step names its range.
            const raw = cat.raw.steps[step.index];
            const range =
                step.kind === 'range'
                    ? { min: raw.min, max: raw.max, step: raw.step, unit: step.unit }
                    : null;
            return done([{ kind: 'unknown', step: step.id, segment: seg, range }]);
        }
        if (missing.length)
            return done([...withdrawn, { kind: 'missing', step: missing[0], steps: missing }]);
        if (pos < text.length)
            return done([...withdrawn, { kind: 'extra', found: text.slice(pos) }]);

        const result = judgeChoices(eng, choices, reqs || {});
        const errors = [...withdrawn, ...result.errors];
        // The fewest entered requirements without which the code would be right;
        // among as few, those the failing rules can do without (an offset rather
        // than the load) come first.
        const failing = result.errors.filter((e) => e.rule).map((e) => e.rule);
        const needed = (id) => failing.some((rule) => rule.reqs.has(id));
        const blamed = cat.requirements
            .filter((q) => result.errors.some((e) => (e.reqs || []).includes(q.id)))
            .map((q) => q.id)
            .sort((a, b) => needed(a) - needed(b));
        if (
            !withdrawn.length &&
            result.errors.length &&
            blamed.length &&
            !result.errors.some((e) => e.kind === 'discontinued')
        ) {
            for (let size = 1; size <= blamed.length; size++) {
                for (const subset of subsetsOf(blamed, size)) {
                    const rest = { ...(reqs || {}) };
                    for (const q of subset) delete rest[q];
                    if (!judgeChoices(eng, choices, rest).errors.length)
                        return { text, choices, errors, clearable: subset };
                }
            }
        }
        return { text, choices, errors, clearable: [] };
    }

    // Every subset of `size` items of a list, in the list's order.
    function subsetsOf(list, size) {
        if (size === 0) return [[]];
        const out = [];
        for (let i = 0; i + size <= list.length; i++)
            for (const rest of subsetsOf(list.slice(i + 1), size - 1)) out.push([list[i], ...rest]);
        return out;
    }

    // What a decoded set of choices stands for: a discontinued option, else every
    // rule the choices break together, else (open segments) no fitting completion.
    function judgeChoices(eng, choices, reqs) {
        const cat = eng.cat;
        const assign = toAssign(cat, choices);
        // A discontinued option is named and left open, so the rest is still judged.
        const errors = [];
        for (const step of cat.steps) {
            const o = assign[step.index];
            if (o && o.discontinued) {
                errors.push({
                    kind: 'discontinued',
                    step: step.id,
                    segment: o.code,
                    option: o.id,
                    since: o.discontinued.since,
                    successor: o.successor || null,
                });
                assign[step.index] = null;
            }
        }
        const env = envFor(cat, assign, reqs);
        // Limits that measure the same value fail for one cause: only the one it
        // exceeds most is told.
        const byValue = new Map();
        for (const rule of cat.rules) {
            const st = ruleStatus(cat, rule, env);
            if (!(st && st.fail)) continue;
            if (rule.kind === 'limit') {
                const key = rule.value.source;
                const over = st.bound === 'min' ? st.limit / st.value : st.value / st.limit;
                const seen = byValue.get(key);
                if (seen) {
                    if (over > seen.over) {
                        errors[errors.indexOf(seen.error)] = null;
                    } else continue;
                }
                byValue.set(key, { over, error: null });
            }
            errors.push({
                kind: 'rule',
                rule,
                value: st.value,
                limit: st.limit,
                steps: cat.steps.filter((s) => rule.steps.has(s.id)).map((s) => s.id),
                reqs: cat.requirements
                    .filter((q) => rule.inputs.has(q.id) && reqEntered(reqs, q.id))
                    .map((q) => q.id),
            });
            if (rule.kind === 'limit')
                byValue.get(rule.value.source).error = errors[errors.length - 1];
        }
        for (let i = errors.length - 1; i >= 0; i--) if (errors[i] === null) errors.splice(i, 1);
        if (!errors.some((e) => e.kind === 'rule') && !solvable(eng, assign, reqs)) {
            const reasons = blockingRules(eng, assign, reqs, -1);
            const blamed = new Set();
            for (const r of reasons)
                for (const f of r.fix || []) if (f.kind === 'req') blamed.add(f.id);
            errors.push({ kind: 'conflict', reasons, reqs: [...blamed] });
        }
        return { errors };
    }

    return { buildCode, decodeCode };
});
