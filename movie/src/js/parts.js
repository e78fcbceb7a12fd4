// What a selection comes to: its derived values and its parts list.
(function (root, factory) {
    if (typeof module === 'object' && module.exports) {
        module.exports = factory(require('./catalog-model.js'), require('./codes.js'));
    } else {
        (root.BX = root.BX || {}).parts = factory(root.BX.model, root.BX.codes);
    }
})(typeof globalThis !== 'undefined' ? globalThis : this, function (Model, Codes) {
    'use strict';
    const { toAssign, envFor, reqEntered } = Model;
    const { buildCode } = Codes;

    // ---- derived values, specifications, parts ----------------------------

    function derivedValues(cat, sel) {
        const assign = toAssign(cat, sel.choices);
        const env = envFor(cat, assign, sel.reqs || {});
        const out = {};
        for (const d of cat.derived) {
            let ready = true;
            for (const s of d.steps) if (!assign[cat.stepById.get(s).index]) ready = false;
            for (const q of d.reqs) if (!reqEntered(sel.reqs, q)) ready = false;
            out[d.id] = ready ? d.expr.evaluate(env.lookup) : null;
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

    return { derivedValues, partsList };
});
