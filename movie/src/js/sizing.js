// Sizing: the utilisation of every limit, the recommended option, the comparison
// of candidates, the most a refused requirement can be and the capability curve.
(function (root, factory) {
    if (typeof module === 'object' && module.exports) {
        module.exports = factory(
            require('./catalog-model.js'),
            require('./availability.js'),
            require('./codes.js'),
        );
    } else {
        (root.BX = root.BX || {}).sizing = factory(
            root.BX.model,
            root.BX.availability,
            root.BX.codes,
        );
    }
})(typeof globalThis !== 'undefined' ? globalThis : this, function (Model, Availability, Codes) {
    'use strict';
    const { toAssign, envFor, reqEntered, ruleStatus, limitBounds } = Model;
    const {
        modelFor,
        buildModel,
        remember,
        decisionKey,
        domainsOf,
        classesOf,
        narrowed,
        keepSolution,
        reuseSolution,
        complete,
        completeFrom,
        optionStatus,
        stepStatus,
        lazyEntry,
        judgeAt,
        rowIndex,
    } = Availability;
    const { buildCode } = Codes;

    // The figures of every limit that applies to the choices made so far: value
    // against bound and the utilisation in percent (100 % = at the bound). `warn`
    // marks a limit that counts for sizing and is above the catalog's threshold.
    function margins(cat, sel) {
        const assign = toAssign(cat, sel.choices);
        const reqs = sel.reqs || {};
        const env = envFor(cat, assign, reqs);
        const out = [];
        for (const rule of cat.rules) {
            if (rule.kind !== 'limit') continue;
            const st = ruleStatus(cat, rule, env);
            if (st === 'na' || st === 'open') continue;
            const counted = cat.sizing.recommend.includes(rule);
            for (const b of limitBounds(rule, env))
                out.push({
                    rule,
                    ...b,
                    counted,
                    warn: (counted || rule.notice) && b.pct > cat.sizing.warn + 1e-9,
                });
        }
        return out;
    }

    // ---- best completions, recommendation, comparison ------------------------

    // The completion of `fixed` that uses the limits `ruleIdx` least: the smallest
    // utilisation such that some completion keeps all of them at or below it (and
    // keeps every other rule). With `relax` those limits may be exceeded too: what
    // is found is how close the best completion comes. { pct, classes } or null.
    // A bisection over the utilisations the limits' tables can take; only those
    // below `below` when given (null when none of them can be reached).
    // With `rough`, a pct that is only a lower bound of the best will do (exact
    // where tables give it): what ranks a branch of the comparison. `atLeast`,
    // when given, is known to be no more than the best (what a completion of
    // fewer fixed steps reaches): the bisection starts there.
    function optimise(eng, fixed, reqs, ruleIdx, relax, below, rough, atLeast) {
        const model = modelFor(eng, reqs);
        const classes = classesOf(model, fixed);
        const exactKey =
            'best ' + classes.join(',') + '/' + ruleIdx.join(',') + (relax ? ' relaxed' : '');
        const key = exactKey + (below !== undefined ? ' <' + below : '') + (rough ? ' rough' : '');
        if (model.decisions.has(key)) return model.decisions.get(key);
        const capped = ruleIdx.map((i) => byUtilisation(model.limits.get(i))).filter(Boolean);
        const lazy = capped.some((e) => e.lazy);
        // The best once found answers every later question about it: under a bound
        // it is the answer or there is none, and it does for a rough one too.
        if (model.decisions.has(exactKey)) {
            const best = model.decisions.get(exactKey);
            if (!best || below === undefined) return best;
            const under = lazy
                ? best.pct <= below - 1e-9 * Math.max(1, below)
                : best.pct < below - 1e-9;
            return under ? best : null;
        }
        // Without `rough`, what is found is the best; under a bound, when it is found.
        const settle = (result) => {
            remember(model, key, result);
            if (!rough && (below === undefined || result)) remember(model, exactKey, result);
            return result;
        };
        const others = relax ? model.cons.filter((c) => !ruleIdx.includes(c.rule)) : model.cons;
        if (lazy)
            return settle(
                bestByBisection(eng, model, reqs, classes, others, capped, {
                    relax,
                    below,
                    rough,
                    atLeast,
                }),
            );
        const levelKey = ruleIdx.join(',') + (relax ? ' relaxed' : '');
        if (!model.levels) model.levels = new Map();
        if (!model.levels.has(levelKey)) {
            const all = [...new Set(capped.flatMap((e) => Array.from(e.pcts)))].filter(
                (x) => relax || x <= 100 + 1e-9,
            );
            model.levels.set(
                levelKey,
                all.sort((a, b) => a - b),
            );
        }
        const all = model.levels.get(levelKey);
        const within = all.length ? levelsWithin(capped, classes, relax) : null;
        // None of them within 100 %: no completion keeps the limits.
        if (within && !within.length) return settle(null);
        const levels = within || all;
        const top = below === undefined ? levels.length : countUpTo(levels, below - 1e-9, true);
        if (below !== undefined && !top) return null;
        const attempt = cappedAttempts(eng, model, classes, others, capped, !relax);
        let result = null;
        if (!levels.length) {
            const found = attempt(Infinity);
            if (found) result = { pct: 0, classes: found };
        } else {
            // A completion found uses the limits no more than its own worst figure:
            // the top comes down to that level at once.
            const worst = (found) => {
                let w = 0;
                for (const e of capped) {
                    let t = 0;
                    for (let p = 0; p < e.scope.length; p++)
                        t = t * e.counts[p] + e.map[p][found[e.scope[p]]];
                    w = Math.max(w, e.allPcts[t]);
                }
                return w;
            };
            const levelOf = (found, at) => {
                const k = countUpTo(levels, worst(found), false) - 1;
                return k >= 0 && k < at ? k : at;
            };
            let hi = top - 1;
            // A completion kept from before, with the fixed classes put in, when it
            // keeps the rules (but those given way on) under the top: often it is
            // already at the lowest level, and no search is needed.
            let found = reuseSolution(model, classes, relax ? capped.map((e) => e.rule) : null);
            if (found && !(worst(found) <= levels[hi])) found = null;
            let lo = atLeast === undefined ? 0 : Math.min(hi, countUpTo(levels, atLeast, true));
            // With nothing better to start from, what the completions reach at least
            // is often their best: it is asked first.
            if (!found && atLeast !== undefined && below === undefined && lo < hi) {
                found = attempt(levels[lo]);
                if (!found) lo++;
            }
            if (!found) found = attempt(levels[hi]);
            if (found) {
                hi = levelOf(found, hi);
                lo = Math.min(lo, hi);
                while (lo < hi) {
                    const mid = (lo + hi) >> 1;
                    const f = attempt(levels[mid]);
                    if (f) {
                        hi = levelOf(f, mid);
                        found = f;
                    } else {
                        lo = mid + 1;
                    }
                }
                result = { pct: levels[hi], classes: found };
            }
        }
        return settle(result);
    }

    // The utilisations the capped limits can take with the fixed classes, sorted:
    // the best is one of them. Null when the free steps of their tables have
    // too many combinations to list (all the table's utilisations then do).
    const LEVELS_LISTED = 4096;
    function levelsWithin(capped, classes, relax) {
        const out = new Set();
        let fixedAny = false;
        for (const e of capped) {
            const m = e.scope.length;
            const at = e.scope.map((index, p) =>
                classes[index] >= 0 ? e.map[p][classes[index]] : -1,
            );
            if (at.some((rc) => rc >= 0)) fixedAny = true;
            let combos = 1;
            for (let p = 0; p < m; p++) if (at[p] < 0) combos *= e.counts[p];
            if (combos > LEVELS_LISTED) return null;
            // Each combination of the free positions, the fixed ones as given.
            const digit = at.map((rc) => Math.max(rc, 0));
            for (let k = 0; k < combos; k++) {
                let t = 0;
                for (let p = 0; p < m; p++) t = t * e.counts[p] + digit[p];
                const x = e.allPcts[t];
                if (relax || x <= 100 + 1e-9) out.add(x);
                for (let p = m - 1; p >= 0; p--) {
                    if (at[p] >= 0) continue;
                    if (++digit[p] < e.counts[p]) break;
                    digit[p] = 0;
                }
            }
        }
        if (!fixedAny) return null;
        return [...out].sort((a, b) => a - b);
    }

    // How many times a bisection asks straight for anything better than its best.
    const DESCENTS = 8;

    // The same as optimise when some of the limits have no table: a bisection over
    // the utilisation, each step a search for a completion that uses every capped
    // limit at most that much (a limit without a table rules classes out by its
    // bounds, scaled). A completion found lowers the top to its own figure, a step
    // without one raises the bottom, until they meet.
    function bestByBisection(eng, model, reqs, classes, others, capped, ask) {
        const { relax, below, rough, atLeast } = ask;
        if (!model.judges) model.judges = new Map();
        const judges = capped.map((e) => {
            if (e.lazy) return e;
            if (!model.judges.has(e.rule))
                model.judges.set(e.rule, lazyEntry(eng, eng.cat.rules[e.rule], e.rule, reqs));
            return model.judges.get(e.rule);
        });
        const worst = (found) => Math.max(0, ...judges.map((j) => judgeAt(j, found).pct));
        // Without relaxing, a completion found keeps every rule: it is kept for
        // later questions.
        const attempt = cappedAttempts(eng, model, classes, others, capped, !relax);
        let top = relax ? Infinity : 100 + 1e-9;
        if (below !== undefined) top = Math.min(top, below - 1e-9 * Math.max(1, below));
        // A completion kept from before, when it is under the top, starts the
        // bisection as well as a search would.
        let found = reuseSolution(model, classes, relax ? capped.map((e) => e.rule) : null);
        if (found && !(worst(found) <= top)) found = null;
        // Nothing reaches less than `atLeast`: the bisection starts just under it.
        let bottom = atLeast > 0 ? atLeast - 1e-9 * Math.max(1, atLeast) : -1;
        // With nothing better to start from, what the completions reach at least
        // is often their best: it is asked first.
        if (!found && !rough && atLeast > 0 && below === undefined) {
            const least = atLeast * (1 + 1e-9);
            if (least < top) {
                found = attempt(least);
                // Within a hair of what nothing gets below: that is the best.
                bottom = found ? worst(found) : least;
            }
        }
        if (!found) found = attempt(top);
        if (!found) return null;
        let pct = worst(found);
        const precision = rough ? 0.01 : 1e-9;
        // Once the gap is small, or a step of the bisection found nothing (the best
        // so far is then often the best), ask straight for anything better than the
        // best so far: no answer ends the search, an answer is a better best.
        let descents = 0;
        let failed = false;
        // A branch of the comparison often reaches just what its parent does: a
        // rough question first asks for that, which ends it when so.
        let nearBottom = rough && bottom > 0;
        while (pct > 0 && pct - bottom > precision * pct) {
            const descend =
                !rough &&
                bottom >= 0 &&
                (failed || pct - bottom <= 1e-4 * pct) &&
                descents < DESCENTS;
            if (descend) descents++;
            const mid = nearBottom
                ? bottom * (1 + precision)
                : bottom < 0
                  ? pct / 2
                  : descend
                    ? pct * (1 - 1e-9)
                    : (bottom + pct) / 2;
            nearBottom = false;
            const f = mid === Infinity ? null : attempt(mid);
            failed = !f;
            if (f) {
                found = f;
                pct = worst(f);
            } else {
                bottom = mid;
                if (descend) break;
            }
            if (pct === Infinity) break;
        }
        // Rough: nothing uses less than the bottom, which no completion reached.
        return { pct: rough ? Math.max(bottom, 0) : pct, classes: found };
    }

    // What no completion of `classes` gets below on the limits `ruleIdx` (every
    // rule kept): in the domains every rule leaves, each limit's least
    // utilisation, the most of those. Null when no completion is left. Cheaper
    // than the best itself, and no more than it.
    // `from`: the domains so left for fewer fixed classes, to start from. Returns
    // { pct, doms } with the domains left.
    function leastWithin(eng, model, classes, ruleIdx, from) {
        const doms = narrowed(eng, model, classes, from);
        if (!doms) return null;
        let least = 0;
        for (const i of ruleIdx) {
            const e = byUtilisation(model.limits.get(i));
            if (!e) continue;
            least = Math.max(least, leastOf(e, doms));
        }
        return { pct: least, doms };
    }

    // A limit's least utilisation in the domains (with `along`, per class of
    // that position): a rule judged by search reads it off its grid or bounds.
    function leastOf(e, doms, along) {
        return e.lazy ? e.leastOn(doms, along) : leastLive(e, doms, along);
    }

    // The same for each class of step `at` in the domains fixed in turn, read off
    // the domains as they are (no propagation of that class): no more than
    // leastWithin would give. A map from class to figure.
    function leastAlong(model, doms, ruleIdx, at) {
        const out = new Map(doms[at].map((cls) => [cls, 0]));
        for (const i of ruleIdx) {
            const e = byUtilisation(model.limits.get(i));
            if (!e) continue;
            const p = e.scope.indexOf(at);
            if (p < 0) {
                const least = leastOf(e, doms);
                for (const [cls, x] of out) out.set(cls, Math.max(x, least));
                continue;
            }
            const least = leastOf(e, doms, p);
            for (const [cls, x] of out) out.set(cls, Math.max(x, least[e.map[p][cls]]));
        }
        return out;
    }

    // For each class of step `at`, with the steps before it as `fixed` has them,
    // the least the limit `index` reaches where every other rule holds, read off
    // the domains those rules leave (a class missing: none is left for it). Worked
    // out once for all the options of a step.
    function leastWithout(eng, model, fixed, at, index) {
        const classes = classesOf(model, fixed, at);
        const key = 'least without ' + classes.join(',') + '/' + at + '/' + index;
        if (model.decisions.has(key)) return model.decisions.get(key);
        const doms = narrowed(eng, model, classes, null, [index]);
        return remember(model, key, doms ? leastAlong(model, doms, [index], at) : new Map());
    }

    // A limit's least utilisation over the combinations of its table that the
    // domains leave: its rows come by rising utilisation, so each class of a
    // step has its least in its first row alive. The step with the fewest rows
    // to look at is read; with `along` (a position), that one, and the least
    // for each of its classes (Infinity where none is alive).
    function leastLive(e, doms, along = -1) {
        const m = e.scope.length;
        const alive = e.scope.map((index, p) => {
            const out = new Uint8Array(e.counts[p]);
            for (const cls of doms[index]) out[e.map[p][cls]] = 1;
            return out;
        });
        let by = along;
        let fewest = Infinity;
        for (let p = 0; p < m && along < 0; p++) {
            const st = e.byPctIndex[p].start;
            let rows = 0;
            for (let v = 0; v < e.counts[p]; v++) if (alive[p][v]) rows += st[v + 1] - st[v];
            if (rows < fewest) {
                by = p;
                fewest = rows;
            }
        }
        const index = e.byPctIndex[by];
        const each = new Float64Array(e.counts[by]).fill(Infinity);
        for (let v = 0; v < e.counts[by]; v++) {
            if (!alive[by][v]) continue;
            for (let k = index.start[v]; k < index.start[v + 1]; k++) {
                const r = index.list[k];
                let live = true;
                for (let q = 0; q < m && live; q++) live = alive[q][e.byPct[r * m + q]] === 1;
                if (live) {
                    each[v] = e.pcts[r];
                    break;
                }
            }
        }
        if (along >= 0) return each;
        let least = Infinity;
        for (const x of each) if (x < least) least = x;
        return least;
    }

    // A limit's table cut to the combinations that use it at most theta percent.
    // Completions under a cap on the capped rules' utilisation. A tighter cap keeps a
    // subset of what a looser one kept: each attempt starts from the domains the last
    // successful one propagated to.
    function cappedAttempts(eng, model, classes, others, capped, keep) {
        let doms = domainsOf(model, classes);
        let seeds = null;
        return (theta) => {
            const cons = others.concat(capped.map((e) => cappedRule(e, theta)));
            const r = completeFrom(eng, doms, cons, seeds);
            if (!r) return null;
            doms = r.doms;
            seeds = capped.map((e, j) => others.length + j);
            keepSolution(model, r.found, keep ? undefined : capped.map((e) => e.rule));
            return r.found;
        };
    }

    // A rule under a cap: its table cut at theta, or for a rule judged by search, its
    // questions asked with the cap.
    function cappedRule(e, theta) {
        if (!e.lazy) return cappedTable(e, theta);
        return Object.assign(Object.create(e), {
            judge: (ruleClasses) => ({ fails: !(e.judge(ruleClasses).pct <= theta) }),
            holdsAlong: (classes, p, list) => e.holdsAlong(classes, p, list, theta),
            gridSupports: (doms) => e.gridSupports(doms, theta),
            mayHold: (doms, at, cls, cache) => e.mayHold(doms, at, cls, cache, theta),
            mayHoldAll: (doms, at, list, cache) => e.mayHoldAll(doms, at, list, cache, theta),
            holdsAll: (doms) => e.holdsAll(doms, theta),
        });
    }

    function cappedTable(e, theta) {
        return Object.assign(Object.create(e), {
            tuples: e.byPct,
            rows: countUpTo(e.pcts, theta, false),
            index: e.byPctIndex,
        });
    }

    // How many of the sorted values are at most x (or below x).
    function countUpTo(sorted, x, strict) {
        let lo = 0;
        let hi = sorted.length;
        while (lo < hi) {
            const mid = (lo + hi) >> 1;
            if (strict ? sorted[mid] < x : sorted[mid] <= x) lo = mid + 1;
            else hi = mid;
        }
        return lo;
    }

    // A limit's combinations by rising utilisation, so that those up to a bound
    // are a prefix; sorted when first needed. allPcts stays: a completion's
    // figure is read from it.
    function byUtilisation(entry) {
        if (!entry || entry.byPct || entry.lazy) return entry;
        const m = entry.scope.length;
        const { counts, allPcts } = entry;
        const order = Int32Array.from({ length: allPcts.length }, (x, t) => t).sort(
            (a, b) => allPcts[a] - allPcts[b] || a - b,
        );
        entry.byPct = new Int32Array(order.length * m);
        order.forEach((t, k) => {
            // The combination judged t-th: its classes, the last step fastest.
            for (let p = m - 1; p >= 0; p--) {
                entry.byPct[k * m + p] = t % counts[p];
                t = Math.floor(t / counts[p]);
            }
        });
        entry.pcts = Float64Array.from(order, (t) => allPcts[t]);
        entry.byPctIndex = rowIndex(entry.byPct, m, counts);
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
        const key =
            'completions ' +
            classesOf(model, fixed).join(',') +
            '/' +
            limits.map((r) => cat.rules.indexOf(r)).join(',');
        if (model.decisions.has(key)) return model.decisions.get(key);
        const figuresAt = (rule, best, together) => {
            const choices = choicesOf(cat, model, fixed, best.classes);
            const figures = margins(cat, { choices, reqs }).filter((m) => m.rule === rule);
            if (!figures.length) return null;
            const worst = figures.reduce((a, b) => (b.pct > a.pct ? b : a));
            const through = cat.steps
                .filter((s) => !fixed[s.index] && rule.steps.has(s.id))
                .map((s) => ({ step: s.id, option: choices[s.id] }));
            return {
                rule,
                bound: worst.bound,
                value: worst.value,
                limit: worst.limit,
                pct: worst.pct,
                choices,
                through,
                together,
            };
        };
        const out = [];
        const cls = model.steps[step.index].classOf[fixed[step.index].index];
        for (const rule of limits) {
            const index = cat.rules.indexOf(rule);
            // Known already (the explanation asked, or this limit is not among the
            // rules its failure blames): nothing completes it even with this
            // limit given way on.
            const known = model.decisions.get(decisionKey(model, fixed, [index]));
            if (known && !known.ok) continue;
            const base = model.decisions.get(decisionKey(model, fixed, null));
            if (base && !base.ok && !base.used.has(index)) continue;
            // Started at the least the limit reaches where the other rules hold
            // (none of them: nothing completes it).
            const least = leastWithout(eng, model, fixed, step.index, index).get(cls);
            if (least === undefined) continue;
            const best = optimise(eng, fixed, reqs, [index], true, undefined, false, least);
            const f = best && figuresAt(rule, best, false);
            if (f) out.push(f);
        }
        // When only giving way on several limits at once would do: the completion
        // that exceeds them least, with each one's figures there.
        if (!out.length && limits.length > 1) {
            const best = optimise(
                eng,
                fixed,
                reqs,
                limits.map((rule) => cat.rules.indexOf(rule)),
                true,
            );
            if (best)
                for (const rule of limits) {
                    const f = figuresAt(rule, best, true);
                    if (f) out.push(f);
                }
        }
        remember(model, key, out);
        return out;
    }

    // The option of a step whose best completion leaves the largest margin on the
    // limits that count for sizing (the smallest worst utilisation); null when
    // none of them applies yet. `available`, when given, tells for each option id
    // whether it is available (what the step's view has already judged).
    function recommendation(eng, sel, stepId, available) {
        const cat = eng.cat;
        const step = cat.stepById.get(stepId);
        const reqs = sel.reqs || {};
        const model = modelFor(eng, reqs);
        const counted = countedRules(cat);
        const prefix = toAssign(cat, sel.choices, step.index);
        const classes = classesOf(model, prefix);
        const doms = narrowed(eng, model, classes);
        if (!doms) return null;
        // What each class of the step reaches at least, read off the domains.
        const least = leastAlong(model, doms, counted, step.index);
        const seen = new Set();
        const open = [];
        for (const o of step.active) {
            // An option no rule tells apart from one already weighed cannot do better.
            const cls = model.steps[step.index].classOf[o.index];
            if (seen.has(cls) || !least.has(cls)) continue;
            seen.add(cls);
            const ok = available
                ? available.get(o.id)
                : optionStatus(eng, sel, stepId, o.id).available;
            if (ok) open.push({ o, least: least.get(cls) });
        }
        // The recommended option is the first, in the step's order, within 1e-9 of
        // the least best of all. Weighed by what they reach at least, the options
        // whose least is beyond the best found so far are never worked out.
        const byLeast = open.slice().sort((a, b) => a.least - b.least);
        let min = Infinity;
        for (const item of byLeast) {
            if (item.least > min + 1e-9) break;
            const fixed = prefix.slice();
            fixed[step.index] = item.o;
            const below = min === Infinity ? undefined : min * (1 + 1e-8) + 1e-8;
            const r = optimise(eng, fixed, reqs, counted, false, below, false, item.least);
            if (!r) continue;
            item.r = r;
            min = Math.min(min, r.pct);
        }
        const best = open.find((item) => item.r && item.r.pct <= min + 1e-9);
        if (!best || !(best.r.pct > 0)) return null;
        return {
            option: best.o,
            pct: best.r.pct,
            choices: choicesOf(
                cat,
                model,
                prefix.map((o, i) => (i === step.index ? best.o : o)),
                best.r.classes,
            ),
        };
    }

    // Complete candidates that pass, one per combination of the catalog's
    // comparison steps (those already chosen stay), each completed for the
    // largest margin; ranked by their worst counted utilisation; the first
    // `count` of them, or all. Options that no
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
        // Best first: a node fixes the first k comparison steps, and its figure is
        // the best any completion of it reaches (or no more than that), which
        // nothing under it can beat.
        // So the nodes leave the queue by rising figure, ties in the order of the
        // steps' options, and the first complete ones are the candidates.
        // Every passing candidate when no count is asked for.
        const want = count === undefined ? Infinity : count;
        const queue = new Queue((a, b) => a.pct - b.pct || comparePaths(a.path, b.path));
        // A node stands at its parent's figure (which it cannot beat) until it
        // comes to the front of the queue; then at the least its limits reach in
        // the domains propagation leaves it (null: nothing); a complete one then
        // at its best, worked out only when it comes to the front again. Most
        // branches never get that far.
        // `doms`: the parent's domains once propagated, to start from.
        const weigh = (fixed, parent, doms) => {
            const classes = classesOf(model, fixed);
            const least = leastWithin(eng, model, classes, counted, doms);
            return least && { pct: Math.max(least.pct, parent), doms: least.doms };
        };
        const root = weigh(base, 0);
        if (root) queue.push({ k: 0, fixed: base, path: [], pct: root.pct, r: root });
        const out = [];
        while (queue.size && out.length < want) {
            const item = queue.pop();
            const { k, fixed, path, pct, r } = item;
            if (!r) {
                const weighed = weigh(fixed, pct, item.doms);
                if (weighed) queue.push({ ...item, pct: weighed.pct, r: weighed });
                continue;
            }
            // Then at its best (a complete one), or near it (no more than it).
            if (!r.refined) {
                const rough = k < lists.length;
                const best = optimise(eng, fixed, reqs, counted, false, undefined, rough, pct);
                if (best)
                    queue.push({
                        ...item,
                        pct: best.pct,
                        r: { ...best, doms: r.doms, refined: true },
                    });
                continue;
            }
            if (k === lists.length) {
                const choices = choicesOf(cat, model, fixed, r.classes);
                out.push({
                    choices,
                    pct,
                    code: buildCode(cat, choices).text,
                    margins: margins(cat, { choices, reqs }),
                });
                continue;
            }
            // Each child first stands at what its class reaches in these domains.
            const step = cat.sizing.compare[k];
            const along = leastAlong(model, r.doms, counted, step.index);
            lists[k].forEach((o, i) => {
                const least = along.get(model.steps[step.index].classOf[o.index]);
                if (least === undefined) return;
                const next = fixed.slice();
                next[step.index] = o;
                queue.push({
                    k: k + 1,
                    fixed: next,
                    path: [...path, i],
                    pct: Math.max(pct, least),
                    r: null,
                    doms: r.doms,
                });
            });
        }
        return out;
    }

    // Paths of option positions: in order of their first difference, a path
    // before its extensions.
    function comparePaths(a, b) {
        for (let i = 0; i < Math.min(a.length, b.length); i++)
            if (a[i] !== b[i]) return a[i] - b[i];
        return a.length - b.length;
    }

    // A binary heap: pop gives the least item by `compare`.
    class Queue {
        constructor(compare) {
            this.compare = compare;
            this.items = [];
        }
        get size() {
            return this.items.length;
        }
        push(x) {
            const a = this.items;
            a.push(x);
            for (let i = a.length - 1; i > 0;) {
                const up = (i - 1) >> 1;
                if (this.compare(a[i], a[up]) >= 0) break;
                [a[i], a[up]] = [a[up], a[i]];
                i = up;
            }
        }
        pop() {
            const a = this.items;
            const top = a[0];
            const last = a.pop();
            if (a.length) {
                a[0] = last;
                for (let i = 0; ;) {
                    const l = 2 * i + 1;
                    const r = l + 1;
                    let m = i;
                    if (l < a.length && this.compare(a[l], a[m]) < 0) m = l;
                    if (r < a.length && this.compare(a[r], a[m]) < 0) m = r;
                    if (m === i) break;
                    [a[i], a[m]] = [a[m], a[i]];
                    i = m;
                }
            }
            return top;
        }
    }

    // For a requirement that no model meets with the others: the most (or the
    // least) of it that some model still meets, found by bisection over its range;
    // null when no value would do.
    function requirementBound(eng, reqs, reqId, choices) {
        const cat = eng.cat;
        const req = cat.reqById.get(reqId);
        if (
            !req ||
            req.kind !== 'number' ||
            typeof req.min !== 'number' ||
            typeof req.max !== 'number'
        )
            return null;
        const fixed = toAssign(cat, choices || {});
        // Some model meets v: one such completion, or null.
        const completionAt = (v) => {
            const model = buildModel(eng, { ...reqs, [reqId]: v });
            const classes = classesOf(model, fixed);
            const found = complete(eng, model, classes, model.cons);
            return found ? choicesOf(cat, model, fixed, found) : null;
        };
        const meets = (v) => completionAt(v) !== null;
        // Whether one complete model meets v: its rules only, no search.
        const passes = (picked, v) => {
            const env = envFor(cat, toAssign(cat, picked), { ...reqs, [reqId]: v });
            return cat.rules.every((rule) => {
                const st = ruleStatus(cat, rule, env);
                return !(st && st.fail);
            });
        };
        let found = completionAt(req.min);
        const up = found !== null;
        if (!up) found = completionAt(req.max);
        if (!found) return null;
        let good = up ? req.min : req.max;
        let bad = up ? req.max : req.min;
        if (meets(bad)) return { kind: up ? 'max' : 'min', value: bad };
        // Down to the last digit shown (three decimals). The model that meets the
        // best value so far is followed as far as it goes, which costs no search;
        // then a search asks whether any model goes further, and so on.
        const digit = 1e-3;
        const narrow = (ok) => {
            let g = good;
            let b = bad;
            while (Math.abs(b - g) > digit / 2) {
                const mid = (g + b) / 2;
                if (ok(mid)) g = mid;
                else b = mid;
            }
            return [g, b];
        };
        for (let round = 0; found && round < 16; round++) {
            const picked = found;
            const [g, b] = narrow((v) => passes(picked, v));
            good = g;
            found = completionAt(b);
            if (!found) bad = b;
            else good = b;
        }
        if (found) [good, bad] = narrow(meets);
        // The roundest figure in what is left that is still met; else the last met
        // value, cut at that digit.
        for (const digits of [0, 1, 2, 3]) {
            const f = 10 ** digits;
            const r = up ? Math.floor(bad * f) / f : Math.ceil(bad * f) / f;
            if ((up ? r >= good : r <= good) && meets(r))
                return { kind: up ? 'max' : 'min', value: r };
        }
        return {
            kind: up ? 'max' : 'min',
            value: up ? Math.floor(good * 1000) / 1000 : Math.ceil(good * 1000) / 1000,
        };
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
            const model = modelFor(eng, reqs);
            const counted = countedRules(cat);
            const classes = classesOf(model, fixed);
            // Started at what the completions reach at least.
            const least = leastWithin(eng, model, classes, counted);
            const best =
                least && optimise(eng, fixed, reqs, counted, false, undefined, false, least.pct);
            if (!best) return null;
            choices = choicesOf(cat, model, fixed, best.classes);
            recommended = true;
        }
        const assign = toAssign(cat, choices);
        const at = (x) => {
            const env = envFor(cat, assign, { ...reqs, [curve.x.id]: x });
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
            const needed = [...curve.point.reqs].every(
                (q) => q === curve.x.id || reqEntered(reqs, q),
            )
                ? curve.point.expr.evaluate(env.lookup)
                : NaN;
            const available = curve.y.expr.evaluate(env.lookup);
            if (Number.isFinite(needed) && Number.isFinite(available)) {
                point = {
                    x: Number(xReq),
                    y: needed,
                    available,
                    margin: available - needed,
                    pct: (needed / available) * 100,
                };
            }
        }
        const through = cat.steps
            .filter((s) => needs.has(s.id))
            .map((s) => ({ step: s.id, option: choices[s.id] }));
        return {
            title: curve.title,
            yLabel: curve.yLabel,
            x: curve.x,
            unit: curve.unit,
            xMax,
            points,
            point,
            through,
            recommended,
        };
    }

    // Everything a step's page shows: each option's status, the margins of an
    // available one, the best completions of one that later steps rule out
    // through limits, and the recommended option.
    function stepView(eng, sel, stepId) {
        const cat = eng.cat;
        const step = cat.stepById.get(stepId);
        const reqs = sel.reqs || {};
        const before = {};
        for (const s of cat.steps.slice(0, step.index))
            if (sel.choices[s.id] !== undefined) before[s.id] = sel.choices[s.id];
        const options = stepStatus(eng, sel, stepId).map((st) => {
            if (st.available)
                return {
                    ...st,
                    margins: margins(cat, { choices: { ...before, [stepId]: st.option.id }, reqs }),
                };
            const later = st.reasons
                .filter((r) => r.kind === 'rule' && !r.direct)
                .map((r) => r.rule);
            return {
                ...st,
                best: later.length ? bestCompletions(eng, sel, stepId, st.option.id, later) : [],
            };
        });
        const rec = recommendation(
            eng,
            sel,
            stepId,
            new Map(options.map((st) => [st.option.id, st.available])),
        );
        return { options, recommended: rec ? rec.option.id : null, recommendation: rec };
    }

    return {
        margins,
        bestCompletions,
        recommendation,
        candidates,
        requirementBound,
        curvePoints,
        stepView,
    };
});
