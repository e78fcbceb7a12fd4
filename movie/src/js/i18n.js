// Texts of the page in English and Japanese, and the wording of reasons, code
// errors and load reports. Intl is used only behind guards: under LANG=C the web
// engine reports the language "C", which Intl rejects.
(function (root, factory) {
    if (typeof module === 'object' && module.exports) {
        module.exports = factory(require('./catalog.js'));
    } else {
        (root.BX = root.BX || {}).i18n = factory(root.BX.catalog);
    }
})(typeof globalThis !== 'undefined' ? globalThis : this, function (Catalog) {
    'use strict';

    const TEXTS = {
        en: {
            title: 'Model Selection',
            catalogVersion: 'Catalog {version}',
            language: '日本語',
            languageTip: 'Switch to Japanese',
            undo: 'Undo',
            undoTip: 'Undo (Ctrl+Z)',
            redo: 'Redo',
            redoTip: 'Redo (Ctrl+Y)',
            reset: 'Reset',
            print: 'Print',
            docs: 'Online documents',
            modelCode: 'Model code',
            codePlaceholder: 'Type or paste a model code',
            decode: 'Decode',
            codeInputName: 'Model code to decode',
            copyCode: 'Copy code',
            copied: 'Model code copied: {code}',
            copyFailed: 'The code could not be copied; select it in the field and copy it there.',
            skip: 'Skip to the choices',
            requirements: 'Requirements',
            notSet: '—',
            notSetName: 'not set',
            named: '{name}: {value}',
            steps: 'Selection',
            summary: 'Summary',
            back: 'Back',
            next: 'Next',
            clearChoice: 'Clear',
            notAvailable: 'Not available',
            change: 'Change:',
            discontinued: 'Discontinued since catalog {since}.',
            successor: 'Successor: {code} {label}',
            noCombination: 'No combination of the later steps fits.',
            laterBlocked: 'Not possible with any later choice: ',
            reqRange: 'Enter a value from {min} to {max} {unit}.',
            reqNumber: 'Enter a number.',
            reqInfeasible: 'No model meets this: ',
            reqInfeasibleNone: 'No model meets this together with the other requirements.',
            dropped: 'Cleared because no longer available: {items}',
            specs: 'Specifications',
            requirementsShort: 'Requirements',
            derived: 'Derived values',
            partsList: 'Parts list',
            partNo: 'Part no.',
            partName: 'Description',
            qty: 'Qty',
            notes: 'Notes',
            notesPlaceholder: 'Free notes (saved with the selection)',
            incomplete: 'Selection incomplete: {open} still open.',
            complete: 'Selection complete.',
            incompleteNow: 'Selection incomplete.',
            undone: 'Undone: {changes}.',
            redone: 'Redone: {changes}.',
            nothingChanged: 'nothing changed',
            notice: 'Notice',
            noticeLabel: 'Notice: ',
            ok: 'OK',
            printIncomplete: 'INCOMPLETE – not orderable',
            printIncompleteWhy: 'Still open: {open}. This record is not a part number.',
            printDate: 'Printed {date}',
            printFile: 'File {name}',
            printCatalog: 'Catalog {id} version {version}',
            codeErrors: 'The code was not applied:',
            codeApplied: 'Code applied.',
            errEmpty: 'Enter a code.',
            errPrefix: 'The code must start with "{expected}".',
            errMissing: 'Segments missing: {steps}.',
            errSeparator: 'A "{join}" is missing before {step} ("{found}").',
            errJoined:
                '"{segment}": {step} and {next} need a "{join}" between them ({a}{join}{b}).',
            errRetired: '{step}: "{segment}" ({label}) was withdrawn in catalog {since}.',
            errRetiredSuccessor:
                '{step}: "{segment}" ({label}) was withdrawn in catalog {since}. Successor: {code} {successor}',
            errDiscontinued: '{step}: "{segment}" is discontinued since catalog {since}.',
            errUnknown: '{step}: "{segment}" is not a code of this step.',
            errUnknownRange:
                '{step}: "{segment}" is not a code of this step: {min} to {max} {unit} in steps of {inc}.',
            errDoubled: 'One "{join}" too many before {step} ("{found}").',
            errStray: 'No "{join}" belongs before {step} ("{found}").',
            errRule: '{title}: {reason}',
            errConflict: 'No choice for the open segments fits: {titles}.',
            checkCode: 'Check',
            checkCodeTip: 'Check this model against my requirements',
            checkTitle: '{code}: margins with your requirements',
            checkOpen: 'Open segments: the margins need a complete code.',
            applyClearing: 'Apply and clear the conflicting requirements',
            clearingWill: 'Applying it clears: {reqs}.',
            cleared: 'Code applied; cleared: {reqs}.',
            errExtra: 'Unexpected text at the end: "{found}".',
            loadFailed: 'The selection data could not be opened. The current selection was kept.',
            loadEmpty: 'The data are empty.',
            loadForeign: 'These are not selection data of this program.',
            loadNewerFormat:
                'The data were written by a newer program (data format {version}). Please update.',
            loadOtherCatalog: 'The data belong to another product series ({id}).',
            loadNewerCatalog:
                'The data were made with a newer catalog ({version}); this program has catalog {current}. Please update.',
            loadMismatch: 'The data do not match catalog {current}: {detail}',
            loadTooManyChoices:
                'The data hold more choices than catalog {current} has steps ({limit}).',
            loadTooManyReqs:
                'The data hold more requirements than catalog {current} asks ({limit}).',
            loadNotesTooLong: 'The notes are longer than {limit} characters.',
            loadValueTooLong: 'A name or value in the data is longer than {limit} characters.',
            codeMismatch: 'the model code does not match the choices.',
            reportTitle:
                'Opened a selection made with catalog {from}; the current catalog is {to}.',
            reportNone: 'Nothing had to be changed.',
            reportChanges: 'Changes made:',
            reportMore: '… and {count} more.',
            rptReplaced: '{step}: {from} is discontinued and was replaced by its successor {to}.',
            rptRemoved: '{step}: {from} no longer exists and was removed.',
            rptStepRemoved: 'The step "{step}" no longer exists; its choice {from} was removed.',
            rptInvalid:
                '{step}: {from} is no longer valid in this combination and was removed — {reason}',
            rptReqDropped: 'Requirement {req} = {value} could not be kept ({why}).',
            whyUnknown: 'no longer asked',
            whyUnit: 'unit changed',
            whyRange: 'out of range',
            whyValue: 'value no longer offered',
            whyConflict: 'no model meets it any longer',
            printedOn: 'Catalog {id} {version}',
            margins: 'Margins',
            marginsNone:
                'The margins are shown once the requirements and the choices a limit depends on are given.',
            marginLine: '{figure} {value} / {limit} = {pct} %',
            marginFigures: '{value} / {limit} = {pct} %',
            marginWarn: 'close to the limit',
            bestUpTo: '{figure} up to {limit} with {through}',
            bestDownTo: '{figure} down to {limit} with {through}',
            bestOr: 'or ',
            bestAnd: 'and ',
            reqAtMost: ' — at most {value} with the other requirements.',
            reqAtLeast: ' — at least {value} with the other requirements.',
            recommended: 'Recommended',
            recommendedTip: 'Largest margin on the sizing limits (highest utilisation {pct} %)',
            compare: 'Compare candidates',
            compareTitle: 'Candidates that pass, largest margin first',
            compareNone: 'No complete candidate passes.',
            compareWorst: 'Highest utilisation',
            compareCount: '{count} candidates pass; {from}–{to} shown.',
            comparePrev: 'Previous',
            compareNext: 'Next',
            apply: 'Apply',
            applyTip: 'Apply {code}',
            listSep: ', ',
            paren: ' ({text})',
            curveCaption:
                '{through}: {available} available at {x}, {needed} needed — margin {margin} ({pct} %).',
            curveNoPoint: '{through}: enter the requirements to see the operating point.',
            curveNeeds: '{through}: enter {reqs} to see the operating point.',
            curveRecommended: 'best candidate',
        },
        ja: {
            title: '機種選定',
            catalogVersion: 'カタログ {version}',
            language: 'English',
            languageTip: '英語に切り替え',
            undo: '元に戻す',
            undoTip: '元に戻す（Ctrl+Z）',
            redo: 'やり直し',
            redoTip: 'やり直し（Ctrl+Y）',
            reset: 'リセット',
            print: '印刷',
            docs: 'オンライン資料',
            modelCode: '形式',
            codePlaceholder: '形式を入力または貼り付け',
            decode: '形式を反映',
            codeInputName: '反映する形式',
            copyCode: '形式をコピー',
            copied: '形式をコピーしました：{code}',
            copyFailed: '形式をコピーできませんでした。欄内で選択してコピーしてください。',
            skip: '選択肢へ移動',
            requirements: '使用条件',
            notSet: '—',
            notSetName: '未設定',
            named: '{name}：{value}',
            steps: '選定',
            summary: '選定結果',
            back: '戻る',
            next: '次へ',
            clearChoice: '解除',
            notAvailable: '選択できません',
            change: '変更：',
            discontinued: 'カタログ {since} で生産終了。',
            successor: '後継：{code} {label}',
            noCombination: '以降の選択に合う組合せがありません。',
            laterBlocked: '以降のどの選択とも組み合わせられません：',
            reqRange: '{min}～{max} {unit} の値を入力してください。',
            reqNumber: '数値を入力してください。',
            reqInfeasible: 'この条件に合う機種がありません：',
            reqInfeasibleNone: '他の条件と合わせて満たす機種がありません。',
            dropped: '選択できなくなったため解除しました：{items}',
            specs: '仕様',
            requirementsShort: '使用条件',
            derived: '算出値',
            partsList: '部品表',
            partNo: '品番',
            partName: '品名',
            qty: '数量',
            notes: 'メモ',
            notesPlaceholder: '自由メモ（選定データと一緒に保存されます）',
            incomplete: '未選択の項目があります：{open}',
            complete: '選定が完了しました。',
            incompleteNow: '選定が未完了になりました。',
            undone: '元に戻しました（{changes}）。',
            redone: 'やり直しました（{changes}）。',
            nothingChanged: '変更なし',
            notice: 'ご注意',
            noticeLabel: 'ご注意：',
            ok: 'OK',
            printIncomplete: '未完了 – 注文できません',
            printIncompleteWhy: '未選択：{open}。この記録は形式ではありません。',
            printDate: '印刷日 {date}',
            printFile: 'ファイル {name}',
            printCatalog: 'カタログ {id} 版 {version}',
            codeErrors: '形式を反映できませんでした：',
            codeApplied: '形式を反映しました。',
            errEmpty: '形式を入力してください。',
            errPrefix: '形式は「{expected}」で始まります。',
            errMissing: '記号がありません：{steps}。',
            errUnknown: '{step}：「{segment}」はこの項目の記号ではありません。',
            errUnknownRange:
                '{step}：「{segment}」はこの項目の記号ではありません（{min}〜{max} {unit}、{inc} {unit} 刻み）。',
            errDoubled: '{step} の前の「{join}」が重複しています（「{found}」）。',
            errStray: '{step} の前に「{join}」は入りません（「{found}」）。',
            errExtra: '末尾に余分な文字があります：「{found}」',
            loadFailed: '選定データを開けませんでした。現在の選定内容はそのままです。',
            loadEmpty: 'データが空です。',
            loadForeign: 'このプログラムの選定データではありません。',
            loadNewerFormat:
                '新しいプログラムで作成されたデータです（データ形式 {version}）。更新してください。',
            loadOtherCatalog: '別のシリーズ（{id}）のデータです。',
            loadNewerCatalog:
                '新しいカタログ（{version}）で作成されたデータです。このプログラムのカタログは {current} です。更新してください。',
            loadMismatch: 'データがカタログ {current} と一致しません：{detail}',
            loadTooManyChoices:
                'データの選択の数が、カタログ {current} の項目の数（{limit}）を超えています。',
            loadTooManyReqs:
                'データの使用条件の数が、カタログ {current} の使用条件の数（{limit}）を超えています。',
            loadNotesTooLong: 'メモが {limit} 文字を超えています。',
            loadValueTooLong: 'データに {limit} 文字を超える名前または値があります。',
            codeMismatch: '形式と選択内容が一致しません。',
            reportTitle:
                'カタログ {from} で作成された選定を開きました。現在のカタログは {to} です。',
            reportNone: '変更はありません。',
            reportChanges: '次の変更を行いました：',
            reportMore: '…ほか {count} 件。',
            rptReplaced: '{step}：{from} は生産終了のため後継の {to} に置き換えました。',
            rptRemoved: '{step}：{from} は廃止されたため削除しました。',
            rptStepRemoved: '項目「{step}」は廃止されたため、選択 {from} を削除しました。',
            rptInvalid:
                '{step}：{from} はこの組合せで選択できなくなったため削除しました — {reason}',
            rptReqDropped: '使用条件 {req} = {value} は引き継げませんでした（{why}）。',
            whyUnknown: '現在は使わない条件',
            whyUnit: '単位の変更',
            whyRange: '範囲外',
            whyValue: '廃止された値',
            whyConflict: '満たす機種がなくなった',
            printedOn: 'カタログ {id} {version}',
            errSeparator: '{step} の前に「{join}」がありません（「{found}」）。',
            errJoined:
                '「{segment}」：{step} と {next} の間に「{join}」が必要です（{a}{join}{b}）。',
            errRetired: '{step}：「{segment}」（{label}）はカタログ {since} で廃止されました。',
            errRetiredSuccessor:
                '{step}：「{segment}」（{label}）はカタログ {since} で廃止されました。後継：{code} {successor}',
            errDiscontinued: '{step}：「{segment}」はカタログ {since} で生産終了しました。',
            errRule: '{title}：{reason}',
            errConflict: '未指定の桁に合う選択がありません：{titles}。',
            checkCode: '照合',
            checkCodeTip: 'この形式を使用条件と照合',
            checkTitle: '{code}：使用条件に対する余裕度',
            checkOpen: '未指定の桁があります。余裕度には完全な形式が必要です。',
            applyClearing: '適用して合わない使用条件を解除',
            clearingWill: '適用すると解除されます：{reqs}。',
            cleared: '形式を適用し、解除しました：{reqs}。',
            margins: '余裕度',
            marginsNone: '使用条件と関係する選択がそろうと余裕度が表示されます。',
            marginLine: '{figure} {value} / {limit} = {pct} %',
            marginFigures: '{value} / {limit} = {pct} %',
            marginWarn: '限界に近い',
            bestUpTo: '{through} なら{figure} {limit} まで',
            bestDownTo: '{through} なら{figure} {limit} 以上',
            bestOr: 'または',
            bestAnd: 'かつ',
            reqAtMost: '（他の条件のもとでは最大 {value}）',
            reqAtLeast: '（他の条件のもとでは最小 {value}）',
            recommended: '推奨',
            recommendedTip: '選定項目の余裕が最大（最大使用率 {pct} %）',
            compare: '候補を比較',
            compareTitle: '条件を満たす候補（余裕の大きい順）',
            compareNone: '条件を満たす完全な候補がありません。',
            compareWorst: '最大使用率',
            compareCount: '条件を満たす候補は {count} 件です（{from}〜{to} 件目を表示）。',
            comparePrev: '前へ',
            compareNext: '次へ',
            apply: '適用',
            applyTip: '{code} を適用',
            listSep: '、',
            paren: '（{text}）',
            curveCaption:
                '{through}：{x} で発生 {available}、必要 {needed} — 余裕 {margin}（{pct} %）。',
            curveNoPoint: '{through}：使用条件を入力すると動作点が表示されます。',
            curveNeeds: '{through}：{reqs}を入力すると動作点が表示されます。',
            curveRecommended: '最適候補',
        },
    };

    const LANGS = Object.keys(TEXTS);

    // The page language from the engine's language tag; anything unusable ("C",
    // "POSIX", empty) falls back to English.
    function pickLanguage(tag) {
        const t = String(tag || '').toLowerCase();
        return t === 'ja' || t.startsWith('ja-') || t.startsWith('ja_') ? 'ja' : 'en';
    }

    function safeLocale(lang) {
        const wanted = lang === 'ja' ? 'ja-JP' : 'en-US';
        try {
            if (typeof Intl === 'object' && Intl.NumberFormat) {
                const ok = Intl.NumberFormat.supportedLocalesOf([wanted]);
                if (ok.length) return ok[0];
            }
        } catch (e) {
            // fall through to no locale
        }
        return null;
    }

    const formatters = {};
    function formatNumber(n, lang) {
        if (typeof n !== 'number' || !Number.isFinite(n)) return '—';
        const key = lang || 'en';
        if (formatters[key] === undefined) {
            formatters[key] = null;
            try {
                const loc = safeLocale(key);
                if (loc) formatters[key] = new Intl.NumberFormat(loc, { maximumFractionDigits: 3 });
            } catch (e) {
                formatters[key] = null;
            }
        }
        if (formatters[key]) {
            try {
                return formatters[key].format(n);
            } catch (e) {
                // plain text below
            }
        }
        return Catalog.numberText(n);
    }

    function fill(template, vars) {
        return String(template).replace(/\{(\w+)\}/g, (m, k) =>
            vars && vars[k] !== undefined ? String(vars[k]) : m,
        );
    }

    function text(lang, key, vars) {
        const table = TEXTS[lang] || TEXTS.en;
        const t = table[key] !== undefined ? table[key] : TEXTS.en[key];
        return fill(t === undefined ? key : t, vars);
    }

    // A catalog text ({ en, ja }) in the page language, else English, else any.
    function local(obj, lang) {
        if (obj === null || obj === undefined) return '';
        if (typeof obj === 'string') return obj;
        if (obj[lang]) return obj[lang];
        if (obj.en) return obj.en;
        const first = Object.keys(obj)[0];
        return first ? obj[first] : '';
    }

    function withUnit(n, unit, lang) {
        return unit ? formatNumber(n, lang) + ' ' + unit : formatNumber(n, lang);
    }

    // A computed figure to three significant digits; whole numbers keep all their
    // digits (a permitted speed of 1235 mm/s must not read 1240).
    function figure(n, lang) {
        if (typeof n !== 'number' || !Number.isFinite(n) || n === 0) return formatNumber(n, lang);
        const decimals = Math.max(0, 2 - Math.floor(Math.log10(Math.abs(n))));
        const f = Math.pow(10, decimals);
        const rounded = Math.round(n * f) / f;
        // Below 0.01 the shared formatter's three decimals would cut digits; such figures
        // need no grouping, and both languages write the same decimal point.
        return decimals <= 3
            ? formatNumber(rounded, lang)
            : rounded.toFixed(decimals).replace(/\.?0+$/, '');
    }
    function figureWithUnit(n, unit, lang) {
        return unit ? figure(n, lang) + ' ' + unit : figure(n, lang);
    }

    function stepLabel(cat, stepId, lang) {
        const step = cat.stepById.get(stepId);
        return step ? local(step.label, lang) : stepId;
    }
    function reqLabel(cat, reqId, lang) {
        const req = cat.reqById.get(reqId);
        return req ? local(req.label, lang) : reqId;
    }
    function optionLabel(cat, stepId, optionId, lang) {
        const step = cat.stepById.get(stepId);
        const o = step && step.byId.get(String(optionId));
        if (!o) return String(optionId);
        if (o.range) return withUnit(o.value, step.unit, lang);
        const label = local(o.label, lang);
        // The code goes first unless the label already starts with it: a number inside
        // a label ("Standard cable 3 m") may be a length, not the code.
        return label === o.code || label.startsWith(o.code + ' ') ? label : o.code + ' ' + label;
    }

    // "a, b" / "a、b".
    function list(items, lang) {
        return items.join(text(lang, 'listSep'));
    }
    // " (x)" / "（x）".
    function paren(inner, lang) {
        return text(lang, 'paren', { text: inner });
    }

    // One reason (from the catalog engine) as a sentence.
    function reasonText(cat, reason, lang) {
        if (reason.kind === 'discontinued') {
            let s = text(lang, 'discontinued', { since: reason.since });
            if (reason.successor) {
                s +=
                    ' ' +
                    text(lang, 'successor', {
                        code: reason.successor.code,
                        label: local(reason.successor.label, lang),
                    });
            }
            return s;
        }
        if (reason.kind === 'nocombination') return text(lang, 'noCombination');
        if (reason.kind === 'unknown') return text(lang, 'loadForeign');
        const rule = reason.rule;
        if (!reason.direct) return text(lang, 'laterBlocked') + local(rule.title, lang);
        return fill(local(rule.reason, lang), {
            value: withUnit(reason.value, rule.unit, lang),
            max: withUnit(reason.limit, rule.unit, lang),
            min: withUnit(reason.limit, rule.unit, lang),
        });
    }

    // "Vertical payload 20 / 20 kg = 100 %": what is asked against what the
    // choice gives; for a lower bound the bound comes first.
    function marginText(cat, m, lang, withoutFigure) {
        const [a, b] = m.bound === 'max' ? [m.value, m.limit] : [m.limit, m.value];
        return text(lang, withoutFigure ? 'marginFigures' : 'marginLine', {
            figure: local(m.rule.figure, lang),
            value: figure(a, lang),
            limit: figureWithUnit(b, m.rule.unit, lang),
            pct: formatNumber(Math.round(m.pct), lang),
        });
    }

    // "Vertical payload up to 15 kg with Lead 10, Motor A2": the best a later
    // choice reaches on a limit.
    function bestText(cat, best, lang) {
        const through = best.through
            .map(
                (x) =>
                    stepLabel(cat, x.step, lang) +
                    ' ' +
                    cat.stepById.get(x.step).byId.get(x.option).code,
            )
            .join(text(lang, 'listSep'));
        return text(lang, best.bound === 'min' ? 'bestDownTo' : 'bestUpTo', {
            figure: local(best.rule.figure, lang),
            limit: withUnit(best.limit, best.rule.unit, lang),
            through,
        });
    }

    function fixTargets(cat, reason, lang) {
        return (reason.fix || []).map((f) => ({
            kind: f.kind,
            id: f.id,
            label: f.kind === 'step' ? stepLabel(cat, f.id, lang) : reqLabel(cat, f.id, lang),
        }));
    }

    function codeErrorText(cat, err, lang) {
        const step = err.step ? stepLabel(cat, err.step, lang) : '';
        switch (err.kind) {
            case 'empty':
                return text(lang, 'errEmpty');
            case 'prefix':
                return text(lang, 'errPrefix', { expected: err.expected });
            case 'missing':
                return text(lang, 'errMissing', {
                    steps: list(
                        (err.steps || [err.step]).map((id) => stepLabel(cat, id, lang)),
                        lang,
                    ),
                });
            case 'separator':
                return text(lang, 'errSeparator', { step, join: err.join, found: err.found });
            case 'joined':
                return text(lang, 'errJoined', {
                    segment: err.segment,
                    step,
                    next: stepLabel(cat, err.next, lang),
                    join: err.join,
                    a: err.split[0],
                    b: err.split[1],
                });
            case 'retired':
                return err.successor
                    ? text(lang, 'errRetiredSuccessor', {
                          step,
                          segment: err.segment,
                          label: local(err.label, lang),
                          since: err.since,
                          code: err.successor.code,
                          successor: local(err.successor.label, lang),
                      })
                    : text(lang, 'errRetired', {
                          step,
                          segment: err.segment,
                          label: local(err.label, lang),
                          since: err.since,
                      });
            case 'discontinued':
                return (
                    text(lang, 'errDiscontinued', {
                        step,
                        segment: err.segment,
                        since: err.since,
                    }) +
                    (err.successor
                        ? ' ' +
                          text(lang, 'successor', {
                              code: err.successor.code,
                              label: local(err.successor.label, lang),
                          })
                        : '')
                );
            case 'rule':
                return text(lang, 'errRule', {
                    title: local(err.rule.title, lang),
                    reason: reasonText(
                        cat,
                        {
                            kind: 'rule',
                            rule: err.rule,
                            direct: true,
                            value: err.value,
                            limit: err.limit,
                        },
                        lang,
                    ),
                });
            case 'conflict':
                return text(lang, 'errConflict', {
                    titles: list(
                        err.reasons.map((r) =>
                            r.rule ? local(r.rule.title, lang) : text(lang, 'noCombination'),
                        ),
                        lang,
                    ),
                });
            case 'unknown':
                return err.range
                    ? text(lang, 'errUnknownRange', {
                          step,
                          segment: err.segment,
                          min: formatNumber(err.range.min, lang),
                          max: formatNumber(err.range.max, lang),
                          inc: formatNumber(err.range.step, lang),
                          unit: err.range.unit,
                      })
                    : text(lang, 'errUnknown', { step, segment: err.segment });
            case 'doubled':
                return text(lang, 'errDoubled', { step, join: err.join, found: err.found });
            case 'stray':
                return text(lang, 'errStray', { step, join: err.join, found: err.found });
            case 'extra':
                return text(lang, 'errExtra', { found: err.found });
            default:
                return err.kind;
        }
    }

    function loadErrorText(cat, error, lang) {
        const head = text(lang, 'loadFailed');
        let why;
        switch (error.kind) {
            case 'empty':
                why = text(lang, 'loadEmpty');
                break;
            case 'newerformat':
                why = text(lang, 'loadNewerFormat', { version: error.version });
                break;
            case 'othercatalog':
                why = text(lang, 'loadOtherCatalog', { id: error.id });
                break;
            case 'newercatalog':
                why = text(lang, 'loadNewerCatalog', {
                    version: error.version,
                    current: cat.version,
                });
                break;
            case 'toomuch': {
                const key =
                    {
                        choices: 'loadTooManyChoices',
                        requirements: 'loadTooManyReqs',
                        notes: 'loadNotesTooLong',
                    }[error.what] || 'loadValueTooLong';
                why = text(lang, key, {
                    current: cat.version,
                    limit: formatNumber(error.limit, lang),
                });
                break;
            }
            case 'mismatch': {
                const it = error.item || {};
                const lines = it.kind === 'code' ? [] : reportLines(cat, { items: [it] }, lang);
                const detail = lines.length ? lines[0] : text(lang, 'codeMismatch');
                why = text(lang, 'loadMismatch', { current: cat.version, detail });
                break;
            }
            default:
                why = text(lang, 'loadForeign');
        }
        return head + ' ' + why;
    }

    function reportLines(cat, report, lang) {
        const lines = [];
        for (const it of report.items) {
            const step = it.step ? stepLabel(cat, it.step, lang) : '';
            if (it.kind === 'replaced') {
                lines.push(
                    text(lang, 'rptReplaced', {
                        step,
                        from: optionLabel(cat, it.step, it.option, lang),
                        to: optionLabel(cat, it.step, it.successor, lang),
                    }),
                );
            } else if (it.kind === 'removed') {
                const from = it.retired
                    ? it.option + ' ' + local(it.retired.label, lang)
                    : it.option;
                lines.push(text(lang, 'rptRemoved', { step, from }));
            } else if (it.kind === 'stepremoved') {
                lines.push(text(lang, 'rptStepRemoved', { step: it.step, from: it.option }));
            } else if (it.kind === 'invalid') {
                lines.push(
                    text(lang, 'rptInvalid', {
                        step,
                        from: optionLabel(cat, it.step, it.option, lang),
                        reason: it.reasons.map((r) => reasonText(cat, r, lang)).join(' '),
                    }),
                );
            } else if (it.kind === 'reqdropped') {
                const whyKey = {
                    unknown: 'whyUnknown',
                    unit: 'whyUnit',
                    range: 'whyRange',
                    value: 'whyValue',
                    conflict: 'whyConflict',
                }[it.why];
                lines.push(
                    text(lang, 'rptReqDropped', {
                        req: reqLabel(cat, it.req, lang),
                        value: it.unit ? it.value + ' ' + it.unit : it.value,
                        why: text(lang, whyKey || 'whyUnknown'),
                    }),
                );
            }
        }
        return lines;
    }

    const REPORT_LINES = 10;

    // The words of a message from the messages module: { title, lines }.
    function messageText(cat, msg, lang) {
        switch (msg.kind) {
            case 'dropped': {
                const items = msg.dropped.map(
                    (d) =>
                        stepLabel(cat, d.step, lang) +
                        paren(optionLabel(cat, d.step, d.option, lang), lang),
                );
                // Why each went, with the figures of a limit.
                const lines = msg.dropped
                    .filter((d) => d.reasons && d.reasons.length)
                    .map((d) =>
                        text(lang, 'named', {
                            name: optionLabel(cat, d.step, d.option, lang),
                            value: d.reasons.map((r) => reasonText(cat, r, lang)).join(' '),
                        }),
                    );
                return { title: text(lang, 'dropped', { items: list(items, lang) }), lines };
            }
            case 'codeApplied':
                return { title: text(lang, 'codeApplied'), lines: [] };
            case 'codeErrors': {
                const lines = msg.errors.map((e) => codeErrorText(cat, e, lang));
                const clearable = msg.clearable || [];
                if (clearable.length)
                    lines.push(
                        text(lang, 'clearingWill', {
                            reqs: list(
                                clearable.map((id) => reqLabel(cat, id, lang)),
                                lang,
                            ),
                        }),
                    );
                return { title: text(lang, 'codeErrors'), lines };
            }
            case 'cleared':
                return {
                    title: text(lang, 'cleared', {
                        reqs: list(
                            msg.reqs.map((id) => reqLabel(cat, id, lang)),
                            lang,
                        ),
                    }),
                    lines: [],
                };
            case 'checkOpen':
                return { title: text(lang, 'checkOpen'), lines: [] };
            case 'check': {
                const lines = msg.margins
                    .slice()
                    .sort((a, b) => b.pct - a.pct)
                    .map(
                        (m) =>
                            marginText(cat, m, lang) +
                            (m.warn ? paren(text(lang, 'marginWarn'), lang) : ''),
                    );
                return {
                    title: text(lang, 'checkTitle', { code: msg.code }),
                    lines: lines.length ? lines : [text(lang, 'marginsNone')],
                };
            }
            case 'copied':
                return { title: text(lang, 'copied', { code: msg.code }), lines: [] };
            case 'copyFailed':
                return { title: text(lang, 'copyFailed'), lines: [] };
            case 'report': {
                // A long report names its first changes and counts the rest: the box has to
                // stay readable, and wording every line of a huge one costs each render.
                const items = msg.report.items;
                const lines = reportLines(cat, { items: items.slice(0, REPORT_LINES) }, lang);
                if (items.length > REPORT_LINES)
                    lines.push(
                        text(lang, 'reportMore', {
                            count: formatNumber(items.length - REPORT_LINES, lang),
                        }),
                    );
                return {
                    title: text(lang, 'reportTitle', { from: msg.report.from, to: msg.report.to }),
                    lines: lines.length
                        ? [text(lang, 'reportChanges'), ...lines]
                        : [text(lang, 'reportNone')],
                };
            }
            case 'loadfailed':
                return { title: loadErrorText(cat, msg.error, lang), lines: [] };
            default:
                return { title: String(msg.kind), lines: [] };
        }
    }

    return {
        TEXTS,
        LANGS,
        pickLanguage,
        safeLocale,
        formatNumber,
        text,
        local,
        withUnit,
        figure,
        figureWithUnit,
        stepLabel,
        reqLabel,
        optionLabel,
        reasonText,
        marginText,
        bestText,
        fixTargets,
        codeErrorText,
        loadErrorText,
        reportLines,
        list,
        paren,
        messageText,
    };
});
