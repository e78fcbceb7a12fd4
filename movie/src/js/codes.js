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
        const env = envFor(cat, assign, reqs);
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
                reqs: cat.requirements.filter((q) => rule.inputs.has(q.id) && reqEntered(reqs, q.id)).map((q) => q.id),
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


    return { buildCode, decodeCode };
});
