'use strict';
// The availability engine as it was before propagation: exhaustive search, and a
// re-search per rule and pair of rules for the explanations. Kept only as the
// reference the engine's answers are compared with.

function reqEntered(reqs, id) {
    return reqs && reqs[id] !== undefined && reqs[id] !== null && reqs[id] !== '';
}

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

const lookups = new WeakMap();
function lookupFor(cat) {
    if (!lookups.has(cat)) {
        const cache = new Map();
        lookups.set(cat, (env, name) => {
            let fn = cache.get(name);
            if (!fn) {
                fn = resolveRuntime(cat, name);
                cache.set(name, fn);
            }
            return fn(env);
        });
    }
    return lookups.get(cat);
}
function resolveRuntime(cat, name) {
    const dot = name.indexOf('.');
    const head = dot < 0 ? name : name.slice(0, dot);
    const tail = dot < 0 ? null : name.slice(dot + 1);
    if (head === 'req') {
        const req = cat.reqById.get(tail);
        if (req.kind === 'choice') return (env) => (req.options.find((o) => o.id === String(env.reqs[tail])) || {}).value;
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
function envFor(cat, assign, reqs) {
    const lookup = lookupFor(cat);
    const env = { assign, reqs: reqs || {} };
    env.lookup = (name) => lookup(env, name);
    return env;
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

// Is there any way to complete `fixed` (null = free) so that every rule holds?
// Depth-first with the smallest domains first; rules are checked as soon as
// all their steps are assigned.
// The search itself is as it was; its answers are only kept, so that comparing
// thousands of options takes seconds.
const decided = new WeakMap();
function solvable(cat, fixed, reqs, skip) {
    if (!decided.has(cat)) decided.set(cat, new Map());
    const memo = decided.get(cat);
    const key = JSON.stringify([fixed.map((o) => (o ? o.id : null)), reqs, skip ? skip.map((r) => r.id) : []]);
    if (!memo.has(key)) memo.set(key, search(cat, fixed, reqs, skip));
    return memo.get(key);
}

function search(cat, fixed, reqs, skip) {
    const assign = fixed.slice();
    const env = envFor(cat, assign, reqs);
    for (const rule of cat.rules) {
        const st = ruleStatus(cat, rule, env, skip);
        if (st && st.fail) return false;
    }
    const free = [];
    for (const step of cat.steps) {
        if (assign[step.index]) continue;
        // Forward check: options that fail on their own with the fixed steps.
        const domain = step.active.filter((o) => {
            assign[step.index] = o;
            const ok = cat.rulesByStep[step.index].every((r) => {
                const st = ruleStatus(cat, r, env, skip);
                return !(st && st.fail);
            });
            assign[step.index] = null;
            return ok;
        });
        if (domain.length === 0) return false;
        free.push({ index: step.index, domain });
    }
    free.sort((a, b) => a.domain.length - b.domain.length);
    function dfs(k) {
        if (k === free.length) return true;
        const { index, domain } = free[k];
        const rules = cat.rulesByStep[index];
        for (const o of domain) {
            assign[index] = o;
            let ok = true;
            for (const r of rules) {
                const st = ruleStatus(cat, r, env, skip);
                if (st && st.fail) {
                    ok = false;
                    break;
                }
            }
            if (ok && dfs(k + 1)) {
                assign[index] = null;
                return true;
            }
        }
        assign[index] = null;
        return false;
    }
    return dfs(0);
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
function optionStatus(cat, sel, stepId, optionId) {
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
    if (reasons.length) return { available: false, reasons };
    if (solvable(cat, fixed, reqs)) return { available: true, reasons: [] };
    reasons.push(...blockingRules(cat, fixed, reqs, step.index));
    return { available: false, reasons };
}

// Why `fixed` cannot be completed: the rules without which it could be (or,
// when no single rule is to blame, the pairs of them).
function blockingRules(cat, fixed, reqs, selfIndex) {
    const hint = (rule) => ({ kind: 'rule', rule, direct: false, fix: fixHints(cat, rule, fixed, reqs, selfIndex) });
    // Rules tied to something the user set come first: those are what can be
    // changed. The others only matter when nothing the user set is to blame.
    const preferred = (list) => {
        const hinted = list.map(hint);
        const changeable = hinted.filter((r) => r.fix.length);
        return changeable.length ? changeable : hinted;
    };
    const single = cat.rules.filter((rule) => solvable(cat, fixed, reqs, [rule]));
    if (single.length) return preferred(single);
    const found = new Set();
    for (let i = 0; i < cat.rules.length; i++) {
        for (let j = i + 1; j < cat.rules.length; j++) {
            if (solvable(cat, fixed, reqs, [cat.rules[i], cat.rules[j]])) {
                found.add(cat.rules[i]);
                found.add(cat.rules[j]);
            }
        }
    }
    if (found.size) return preferred([...found]);
    return [{ kind: 'nocombination' }];
}

function stepStatus(cat, sel, stepId) {
    const step = cat.stepById.get(stepId);
    return step.options.map((o) => ({ option: o, ...optionStatus(cat, sel, stepId, o.id) }));
}

// Can the requirements be met at all (with no choices)? Returns the blocking
// rules when not.
function requirementsFeasible(cat, reqs, choices) {
    const fixed = toAssign(cat, choices || {});
    if (solvable(cat, fixed, reqs)) return { feasible: true, reasons: [] };
    return { feasible: false, reasons: blockingRules(cat, fixed, reqs, -1) };
}

// Walks the steps in order and drops every choice that is no longer available
// with the ones before it. Returns the new choices and what was dropped.
function revalidate(cat, sel) {
    const choices = {};
    const dropped = [];
    for (const step of cat.steps) {
        const id = sel.choices[step.id];
        if (id === undefined || id === null) continue;
        const st = optionStatus(cat, { choices, reqs: sel.reqs }, step.id, id);
        if (st.available) choices[step.id] = String(id);
        else dropped.push({ step: step.id, option: String(id), reasons: st.reasons });
    }
    return { choices, dropped };
}


module.exports = { optionStatus, stepStatus, requirementsFeasible, revalidate };
