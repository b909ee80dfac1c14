// The statistics view: a form for each command of quenmar-cli, made from
// the core's table of commands, and the core's answer shown as it comes.
// Every statistic, rule, message and number text is the core's
// (statistics/ in C++, compiled to WebAssembly); this script only builds the
// controls, puts their texts into the address after the "#" and shows what
// the core answers to that address. A table of data is the exception: it
// stays in this page, handed to the core beside the address.
//
// The address is the request: "#test?R=0.5&N=50". A link brings the result
// back, Back and Forward step through earlier ones, and the host never sees
// the inputs.
'use strict';

(() => {
  const byId = (id) => document.getElementById(id);
  const element = (tag, properties = {}, children = []) => {
    const made = Object.assign(document.createElement(tag), properties);
    made.append(...children);
    return made;
  };

  let core = null;
  let commands = [];  // the core's table: those with a form here (the conversions are the converter's)
  let current = null;   // the command whose form is shown
  let lastRequest = '';  // the request whose answer is shown
  // The table of data pasted or opened: kept in this page alone, never in
  // the address, and handed to the core with each request that reads it.
  let tableText = '';

  const ask = (name, ...args) => JSON.parse(core.ccall(name, 'string', args.map((a) => typeof a), args));

  // The table into the core's memory, as UTF-8 (too long, maybe, for a call's argument).
  function handOver(text) {
    const bytes = core.lengthBytesUTF8(text) + 1;
    core.stringToUTF8(text, core.ccall('quenmar_statistics_table', 'number', ['number'], [bytes]), bytes);
  }

  const readsTable = (command) => command.inputs.some((input) => input.kind === 'table');

  // The core's answer to a request, with the table where the command reads one.
  function answerTo(request, command) {
    if (!readsTable(command)) return ask('quenmar_statistics_answer', request, pictureWidth(), fontSize());
    handOver(tableText);
    return ask('quenmar_statistics_table_answer', request, pictureWidth(), fontSize());
  }

  // ---- The forms ----

  function fieldId(field) { return `field-${field}`; }

  function textField(input) {
    const id = fieldId(input.field);
    const control = element('input', {
      id, name: input.field, type: 'text', autocomplete: 'off', spellcheck: false,
      // Sample sizes are digits alone; every other number may need a minus
      // sign and a full stop, which only the full keyboard has everywhere.
      inputMode: input.kind === 'sample size' ? 'numeric' : 'text',
      value: input.default,
    });
    control.setAttribute('autocapitalize', 'off');
    if (input.kind === 'column') control.setAttribute('list', 'ColumnNames');
    return control;
  }

  // The columns of the table as the core reads it, offered to the fields of columns.
  let columnsTimer = 0;
  function offerColumns() {
    clearTimeout(columnsTimer);
    columnsTimer = setTimeout(() => {
      const list = byId('ColumnNames');
      if (!list) return;
      handOver(tableText);
      const separator = byId(fieldId('decimal'));
      const names = ask('quenmar_statistics_columns', separator ? separator.value : '.');
      list.replaceChildren(...names.map((name) => element('option', { value: name })));
    }, 200);
  }

  function takeTable(text) {
    tableText = text;
    byId('DataAgain').hidden = true;
    offerColumns();
  }

  // The table of data: pasted from a spreadsheet, or a file of this device
  // read here.
  function tableBlock(input) {
    const id = fieldId(input.field);
    const area = element('textarea', { id, name: input.field, rows: 8, spellcheck: false, value: tableText });
    area.setAttribute('aria-describedby', `${id}-help DataAgain ${id}-message`);
    area.setAttribute('autocapitalize', 'off');
    area.addEventListener('input', () => takeTable(area.value));
    const file = element('input', { id: 'DataFile', type: 'file',
                                    accept: '.csv,.tsv,.txt,text/csv,text/tab-separated-values,text/plain' });
    file.addEventListener('change', () => {
      if (!file.files.length) return;
      file.files[0].text().then((text) => {
        area.value = text;
        takeTable(text);
      });
    });
    return element('div', { className: 'input data', id: `${id}-block` }, [
      element('label', { htmlFor: id, textContent: 'Data' }),
      element('span', { id: `${id}-help`, className: 'help', textContent: input.help }),
      element('p', { id: 'DataAgain', className: 'note', hidden: true,
                     textContent: 'The link keeps the options, not the data: paste or open the data again.' }),
      area,
      element('label', { className: 'file' }, ['Open a file ', file]),
      element('span', { id: `${id}-message`, className: 'message' }),
      element('datalist', { id: 'ColumnNames' }),
    ]);
  }

  function choiceField(input) {
    const control = element('select', { id: fieldId(input.field), name: input.field });
    // A choice whose default is the design's (dependent's method) stays out
    // of the request until one is chosen.
    const byDesign = !input.default && current.designs.length > 0;
    if (byDesign) control.append(element('option', { value: '', textContent: 'default' }));
    for (const word of input.words) control.append(element('option', { value: word, textContent: word }));
    // Average: the method is fixed unless asked.
    control.value = byDesign ? '' : input.default || input.words[0];
    return control;
  }

  function fieldBlock(input) {
    const id = fieldId(input.field);
    const control = input.kind === 'choice' ? choiceField(input) : textField(input);
    control.setAttribute('aria-describedby', `${id}-help ${id}-message`);
    return element('div', { className: 'input', id: `${id}-block` }, [
      element('label', { htmlFor: id, textContent: input.field }),
      control,
      element('span', { id: `${id}-help`, className: 'help', textContent: input.help }),
      element('span', { id: `${id}-message`, className: 'message' }),
    ]);
  }

  // A row of the table of studies: label, r, N, and its removal.
  function studyRow(study = { label: '', r: '', n: '' }) {
    const row = element('tr');
    const cell = (name, value, label, mode) => {
      const control = element('input', { type: 'text', name, value, autocomplete: 'off', spellcheck: false,
                                         inputMode: mode });
      control.setAttribute('aria-label', label);
      // Shown above the control where the table's head is not (narrow screens).
      return element('td', { className: 'cell' }, [element('span', { className: 'cell-name', textContent: label, ariaHidden: 'true' }),
                                                   control]);
    };
    const remove = element('button', { type: 'button', className: 'remove', textContent: 'Remove' });
    remove.addEventListener('click', () => {
      const next = row.nextElementSibling || row.previousElementSibling;
      row.remove();
      renumber();
      const focus = next ? next.querySelector('input') : byId('AddStudy');
      focus.focus();
    });
    row.append(cell('label', study.label, 'Label', 'text'), cell('r', study.r, 'r', 'text'),
               cell('n', study.n, 'N', 'numeric'), element('td', {}, [remove]),
               element('td', { className: 'message' }));
    return row;
  }

  // Each row's controls and message named by its number, for screen readers.
  function renumber() {
    byId('Studies').querySelectorAll('tbody tr').forEach((row, index) => {
      const number = index + 1;
      const message = row.querySelector('td.message');
      message.id = `study-${number}-message`;
      for (const control of row.querySelectorAll('input')) {
        const what = control.name === 'n' ? 'N' : control.name;
        control.setAttribute('aria-label', `${what === 'label' ? 'Label' : what} of study ${number}`);
        control.setAttribute('aria-describedby', message.id);
      }
      row.querySelector('.remove').setAttribute('aria-label', `Remove study ${number}`);
    });
  }

  function studiesBlock() {
    const table = element('table', { id: 'Studies' }, [
      element('caption', { textContent: 'Studies' }),
      element('thead', {}, [element('tr', {}, ['Label', 'r', 'N', 'Remove', 'Message'].map((name, column) =>
        element('th', { scope: 'col' }, [column < 3 ? name : element('span', { className: 'visually-hidden',
                                                                              textContent: name })])))]),
      element('tbody', {}, [studyRow(), studyRow()]),
    ]);
    const add = element('button', { id: 'AddStudy', type: 'button', textContent: 'Add a study' });
    add.addEventListener('click', () => {
      const row = studyRow();
      table.tBodies[0].append(row);
      renumber();
      row.querySelector('input').focus();
    });
    const pasted = element('textarea', { id: 'Pasted', rows: 4, spellcheck: false });
    pasted.setAttribute('aria-describedby', 'Pasted-help');
    const take = element('button', { id: 'TakePasted', type: 'button', textContent: 'Add the pasted rows' });
    take.addEventListener('click', () => {
      const rows = ask('quenmar_statistics_pasted', pasted.value);
      const body = table.tBodies[0];
      // Rows left empty give way to the pasted ones.
      for (const row of [...body.rows]) {
        if ([...row.querySelectorAll('input')].every((control) => control.value === '')) row.remove();
      }
      for (const study of rows) body.append(studyRow(study));
      renumber();
      pasted.value = '';
      byId('Copied').textContent = `${rows.length} studies added`;
    });
    return element('div', { className: 'studies' }, [
      element('div', { className: 'table' }, [table]), add,
      element('div', { className: 'paste' }, [
        element('label', { htmlFor: 'Pasted', textContent: 'Paste a table' }),
        element('span', { id: 'Pasted-help', className: 'help',
                          textContent: 'From a spreadsheet or from R: a study a line, its label, r and N, ' +
                                       'separated by tabs, commas or spaces' }),
        pasted, take]),
    ]);
  }

  // The command's designs (dependent: the correlations of three variables or
  // of four), one of which is chosen; each shows its own fields.
  function designBlock(command) {
    const group = element('fieldset', { className: 'design' }, [element('legend', { textContent: 'The design' })]);
    for (const design of command.designs) {
      const id = `design-${design.name}`;
      const radio = element('input', { type: 'radio', name: 'design', id, value: design.name,
                                       checked: design === command.designs[0] });
      radio.addEventListener('change', showDesign);
      // The label holds its radio: the whole line is the target.
      group.append(element('label', { className: 'choice' }, [radio, design.label]));
    }
    return group;
  }

  function design() {
    const chosen = document.querySelector('input[name="design"]:checked');
    return current.designs.find((d) => chosen && d.name === chosen.value) || current.designs[0];
  }

  function showDesign() {
    const shown = design().fields;
    for (const other of current.designs) {
      for (const field of other.fields) byId(`${fieldId(field)}-block`).hidden = !shown.includes(field);
    }
  }

  function buildForm(command) {
    current = command;
    byId('FormTitle').textContent = command.name;
    byId('FormSummary').textContent = command.formSummary;
    byId('FormDetailsText').textContent = command.details;
    byId('FormDetails').open = false;
    const fields = byId('Fields');
    fields.replaceChildren();
    if (command.designs.length > 0) fields.append(designBlock(command));
    for (const input of command.inputs) {
      if (input.kind === 'flag') continue;
      fields.append(input.kind === 'pairs' ? studiesBlock() : input.kind === 'table' ? tableBlock(input)
                    : fieldBlock(input));
    }
    if (readsTable(command)) {
      byId(fieldId('decimal')).addEventListener('change', offerColumns);
      offerColumns();
    }
    if (command.designs.length > 0) showDesign();
    // The starting rows named by their numbers, as added ones are.
    if (byId('Studies')) renumber();
    for (const link of document.querySelectorAll('nav a')) {
      if (link.textContent === command.name) link.setAttribute('aria-current', 'page');
      else link.removeAttribute('aria-current');
    }
    clearAnswer();
  }

  // ---- Requests ----

  function requestOf(command) {
    const parts = [];
    const put = (name, value) => parts.push(`${encodeURIComponent(name)}=${encodeURIComponent(value)}`);
    for (const input of command.inputs) {
      // The data never go into the address.
      if (input.kind === 'flag' || input.kind === 'table') continue;
      if (input.kind === 'pairs') {
        for (const row of byId('Studies').tBodies[0].rows) {
          const [label, r, n] = ['label', 'r', 'n'].map((name) => row.querySelector(`input[name="${name}"]`).value);
          if (label === '' && r === '' && n === '') continue;
          put('study', label === '' ? `${r}:${n}` : `${r}:${n}:${label}`);
        }
        continue;
      }
      const block = byId(`${fieldId(input.field)}-block`);
      if (block.hidden) continue;
      const value = byId(fieldId(input.field)).value;
      if (value !== '' || !input.name.startsWith('--')) put(input.field, value);
    }
    return `${command.name}?${parts.join('&')}`;
  }

  // The form as the answer read it: a link opened afresh fills it.
  function fill(answer) {
    for (const [field, text] of Object.entries(answer.inputs || {})) {
      const control = byId(fieldId(field));
      if (control) control.value = text;
    }
    if (current.designs.length > 0) {
      // The design whose fields the link gives, the one with most of them.
      const given = (d) => d.fields.filter((field) => Object.prototype.hasOwnProperty.call(answer.inputs, field)).length;
      const chosen = current.designs.reduce((best, d) => (given(d) > given(best) ? d : best));
      byId(`design-${chosen.name}`).checked = true;
      showDesign();
    }
    if (current.shape === 'aggregate' && answer.studies.length > 0) {
      const body = byId('Studies').tBodies[0];
      body.replaceChildren(...answer.studies.map((study) => {
        const [r, n] = study.pair.split(':');
        return studyRow({ label: study.label, r: r || '', n: n || '' });
      }));
      renumber();
    }
  }

  function clearAnswer() {
    byId('Results').hidden = true;
    byId('FormProblem').textContent = '';
    for (const message of document.querySelectorAll('#Fields .message')) message.textContent = '';
    byId('Sentence').textContent = '';
    for (const control of document.querySelectorAll('#Fields [aria-invalid]')) control.removeAttribute('aria-invalid');
  }

  function pictureWidth() {
    return Math.max(byId('Results').clientWidth || byId('Form').clientWidth, 200);
  }

  function fontSize() {
    return parseFloat(getComputedStyle(document.documentElement).fontSize);
  }

  function show(answer) {
    clearAnswer();
    for (const problem of answer.problems) {
      // "study 3 N": the row's field at fault; "study 3": the pair as a whole.
      const study = /^study (\d+)(?: (R|N))?$/.exec(problem.input);
      if (study) {
        const message = byId(`study-${study[1]}-message`);
        if (message) {
          message.textContent = problem.message;
          const faulty = study[2] ? `input[name="${study[2].toLowerCase()}"]` : 'input[name="r"], input[name="n"]';
          message.parentElement.querySelectorAll(faulty).forEach((control) =>
            control.setAttribute('aria-invalid', 'true'));
          continue;
        }
      }
      const control = problem.input && byId(fieldId(problem.input));
      if (control) {
        byId(`${control.id}-message`).textContent = problem.message;
        control.setAttribute('aria-invalid', 'true');
      } else {
        const shown = byId('FormProblem');
        shown.textContent = shown.textContent ? `${shown.textContent} ${problem.message}` : problem.message;
      }
    }
    // No number is shown for inputs that were refused.
    if (!answer.values) return;
    // A result of several rows (every method, every pair): a sentence and a
    // line of quenmar-cli's each, and a table of a row each.
    const several = answer.rows.length > 1;
    showSentence(answer.sentences);
    byId('CopySentence').dataset.text = answer.sentences;
    byId('TextLine').textContent = answer.printed;
    // Several lines as quenmar-cli aligns them, in a box that scrolls (and so takes the focus).
    const line = byId('TextLine').parentElement;
    line.classList.toggle('rows', several);
    if (several) line.tabIndex = 0;
    else line.removeAttribute('tabindex');
    showValues(answer, several);
    byId('CopyTsv').dataset.tsv = answer.tsv;
    showUses(answer.uses || []);
    showPicture(answer.picture, answer.pictureFile);
    byId('Results').hidden = false;
  }

  // The named values: of one row, a line each with its texts; of several,
  // a row each under the columns' names, in the text form's texts, the
  // words that tell the rows apart (a method, a pair's columns) first, as
  // the rows' names, where they stay in sight while the table scrolls.
  function showValues(answer, several) {
    const table = byId('Values');
    table.classList.toggle('rows', several);
    const columns = answer.values.map((value, i) => i);
    const tells = (i) => answer.rows.some((row) => row[i].text !== answer.rows[0][i].text) &&
      answer.rows.every((row) => /^[A-Za-z]/.test(row[i].text) && row[i].text !== 'NA');
    const names = several ? columns.filter(tells) : [];
    const order = [...names, ...columns.filter((i) => !names.includes(i))];
    const head = several ? order.map((i) => answer.values[i].name) : ['Name', 'Text', 'TSV'];
    table.tHead.replaceChildren(element('tr', {}, head.map((name, at) =>
      element('th', { scope: 'col', textContent: name, className: at < names.length ? 'name' : '' }))));
    table.tBodies[0].replaceChildren(...(several
      ? answer.rows.map((row) => element('tr', {}, order.map((i, at) => (at < names.length
        ? element('th', { scope: 'row', className: 'name', textContent: row[i].text })
        : element('td', { textContent: row[i].text })))))
      : answer.values.map((value) => element('tr', {}, [
        element('th', { scope: 'row', textContent: value.name }),
        element('td', { textContent: value.text }),
        element('td', { textContent: value.data }),
      ]))));
  }

  // The core's sentences, a line each, each "p < .001", "r(48) = .50" kept
  // on one line where a line holds it (the text, and so what Copy takes,
  // stays the core's to the byte).
  function showSentence(sentences) {
    const lines = sentences.split('\n').map((sentence) => {
      const parts = [];
      let from = 0;
      // The comma after it goes with it: a line never begins with one.
      for (const found of sentence.matchAll(/\S+ [=<>] [^\s,;]+[,;]?/g)) {
        // Whole on its line; where it is wider than a line (a long name at a
        // large text size), broken before its sign, never after it.
        const sign = found[0].search(/ [=<>] /);
        parts.push(sentence.slice(from, found.index), element('span', { className: 'together' }, [
          found[0].slice(0, sign + 1), element('span', { className: 'sign', textContent: found[0].slice(sign + 1) })]));
        from = found.index + found[0].length;
      }
      parts.push(sentence.slice(from));
      return parts;
    });
    // Of several, each a block of its own; the line's end kept in the text,
    // so that it reads as the core wrote it.
    byId('Sentence').replaceChildren(...(lines.length === 1 ? lines[0] : lines.flatMap((parts, i) =>
      [...(i === 0 ? [] : ['\n']), element('span', { className: 'one' }, parts)])));
  }

  // The result's r and N into the other forms: links to their requests,
  // as the core wrote them.
  function showUses(uses) {
    byId('Uses').hidden = uses.length === 0;
    byId('UsesList').replaceChildren(...uses.map((use) =>
      element('li', {}, [element('a', { href: `#${use.request}`, textContent: use.label })])));
  }

  function showPicture(picture, fileName) {
    const figure = byId('Picture');
    figure.hidden = !picture;
    if (!picture) return;
    // The core's own SVG: markup it made, holding no script.
    byId('PictureSvg').innerHTML = picture;
    const link = byId('DownloadPicture');
    link.href = `data:image/svg+xml;charset=utf-8,${encodeURIComponent(picture)}`;
    link.download = fileName;
  }

  // The view for the address: the command's form, and, for a request with
  // inputs, the core's answer.
  function render() {
    // As the address holds it, %XX and all: the core decodes it.
    const request = location.hash.slice(1);
    const name = request.split('?')[0];
    const command = commands.find((c) => c.name === name) || commands[0];
    // A command alone (its link) shows its form afresh.
    if (command !== current || !request.includes('?')) buildForm(command);
    if (request.includes('?')) {
      const answer = answerTo(request, command);
      fill(answer);
      show(answer);
      // A link brings the options back, never the data.
      if (readsTable(command)) byId('DataAgain').hidden = tableText !== '';
    }
    lastRequest = request.includes('?') ? request : '';
    // What the view shows now answers this address.
    document.body.dataset.shown = request;
  }

  // ---- Events ----

  function copy(text) {
    const done = () => { byId('Copied').textContent = 'Copied'; };
    if (navigator.clipboard && window.isSecureContext) {
      navigator.clipboard.writeText(text).then(done, () => fallback(text, done));
    } else {
      fallback(text, done);
    }
  }

  function fallback(text, done) {
    const area = element('textarea', { value: text });
    area.setAttribute('readonly', '');
    area.style.position = 'fixed';
    area.style.opacity = '0';
    document.body.append(area);
    area.select();
    if (document.execCommand('copy')) done();
    area.remove();
  }

  document.addEventListener('DOMContentLoaded', () => {
    const locateFile = () => document.querySelector('link[rel="preload"][as="fetch"]').href;
    createQuenmarStatistics({ locateFile }).then((loaded) => {
      core = loaded;
      commands = ask('quenmar_statistics_commands').filter((command) => command.onPage);
      const linkTo = (command) => {
        const name = command.name;
        const link = element('a', { href: `#${name}`, textContent: name, title: command.summary });
        // The link of the form shown empties it (the address does not change).
        link.addEventListener('click', () => { if (location.hash === `#${name}`) buildForm(command); });
        return element('li', {}, [link]);
      };
      // The commands of no section first, then each section under its heading, in the table's order.
      byId('Commands').replaceChildren(...commands.filter((command) => !command.section).map(linkTo));
      const sections = [...new Set(commands.map((command) => command.section).filter(Boolean))];
      byId('Sections').replaceChildren(...sections.map((section) => {
        const id = `Section-${section}`;
        const list = element('ul', {}, commands.filter((command) => command.section === section).map(linkTo));
        list.setAttribute('aria-labelledby', id);
        return element('div', { className: 'section' }, [element('h2', { id, textContent: section }), list]);
      }));
      byId('Form').addEventListener('submit', (event) => {
        event.preventDefault();
        const request = requestOf(current);
        // The same request again (nothing changed) shows its answer anew.
        if (location.hash.slice(1) === request) render();
        else location.hash = request;
      });
      byId('CopySentence').addEventListener('click', () => copy(byId('CopySentence').dataset.text));
      byId('CopyTsv').addEventListener('click', () => copy(byId('CopyTsv').dataset.tsv));
      window.addEventListener('hashchange', render);
      // The pictures follow the width they are shown at.
      let resized = 0;
      window.addEventListener('resize', () => {
        clearTimeout(resized);
        resized = setTimeout(() => {
          if (lastRequest && !byId('Picture').hidden) {
            const answer = answerTo(lastRequest, current);
            showPicture(answer.picture, answer.pictureFile);
          }
        }, 150);
      });
      render();
      performance.mark('quenmar-statistics-usable');
      if ('serviceWorker' in navigator) navigator.serviceWorker.register('sw.js').catch(() => {});
    });
  });
})();
