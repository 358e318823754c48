// The page: picks the files and what to do to them, hands each file to the worker, and shows what happened in words.
'use strict';
(function () {
	const form = document.getElementById('convert-form');
	const filesInput = document.getElementById('files');
	const dropZone = document.getElementById('drop-zone');
	const chosen = document.getElementById('chosen');
	const sourceInput = document.getElementById('source');
	const targetInput = document.getElementById('target');
	const swapButton = document.getElementById('swap');
	const convertButton = document.getElementById('convert');
	const results = document.getElementById('results');
	const clearButton = document.getElementById('clear');
	const jobInputs = Array.from(document.querySelectorAll('input[name="job"]'));
	const panels = {rates: document.getElementById('rates-panel'), shift: document.getElementById('shift-panel'),
		map: document.getElementById('map-panel')};
	const shiftInput = document.getElementById('shift');
	const formatSelect = document.getElementById('format');
	const lineEndsSelect = document.getElementById('line-ends');
	const cueCount = document.getElementById('cue-count');
	const points = [1, 2].map((n) => ({
		which: n === 1 ? 'first' : 'second',
		old: document.getElementById('map-old-' + n),
		now: document.getElementById('map-new-' + n),
		find: document.getElementById('map-find-' + n),
		found: document.getElementById('map-found-' + n),
	}));
	const saveAll = document.getElementById('save-all');
	const zipButton = document.getElementById('zip');
	const zipStatus = document.getElementById('zip-status');

	// The extension a result gets when its input has none.
	const EXTENSIONS = {SubRip: '.srt', WebVTT: '.vtt', ASS: '.ass', SSA: '.ssa', SBV: '.sbv'};
	// The most cues a search shows: the list renders only these.
	const SHOWN_CUES = 8;

	let pending = []; // the files chosen or dropped
	const waiting = new Map(); // conversion id -> its entry in the results
	let downloads = []; // the object URLs of the results shown, until cleared
	let saved = []; // the results that can be downloaded: {name, blob}
	let nextId = 1;
	let cues = []; // the first file's cues, {stamp, text}
	let listRequest = 0; // the latest cue list asked for

	// The worker's source is its functions (the cue list's, the worker's);
	// the module's bytes come from wasm.js. Nothing is fetched, so the page
	// works from a folder on disk.
	const workerSource = 'const srtretimeCueList = ' + srtretimeCueList.toString() + ';\n(' +
		srtretimeWorker.toString() + ')(self);';
	const worker = new Worker(URL.createObjectURL(new Blob([workerSource], {type: 'text/javascript'})));
	const ready = new Promise((resolve) => {
		worker.addEventListener('message', function once(event) {
			if (event.data.kind === 'ready') {
				worker.removeEventListener('message', once);
				resolve();
			}
		});
	});
	const wasmBytes = Uint8Array.from(atob(SRTRETIME_WASM_BASE64), (c) => c.charCodeAt(0));
	worker.postMessage({kind: 'load', wasm: wasmBytes.buffer}, [wasmBytes.buffer]);

	// (The file input itself says when no file is chosen.)
	function showChosen() {
		chosen.textContent = pending.length === 0 ? ''
			: pending.length === 1 ? '1 file: ' + pending[0].name
			: pending.length + ' files: ' + pending.map((f) => f.name).join(', ');
		convertButton.disabled = pending.length === 0;
	}

	function chosenJob() {
		return jobInputs.find((input) => input.checked).value;
	}

	// Only the shown job's boxes count: the others are disabled, so that
	// nothing hidden can hold a conversion back.
	function showPanel() {
		const job = chosenJob();
		for (const [name, panel] of Object.entries(panels)) {
			panel.hidden = name !== job;
			for (const control of panel.querySelectorAll('input, select, button'))
				control.disabled = name !== job;
		}
	}
	for (const input of jobInputs)
		input.addEventListener('change', showPanel);

	// ---- The cues to sync by, listed by the worker ----

	// A new choice of files clears the sync's boxes and lists the first
	// file's cues, in the format chosen or found. (The page's state says
	// when the list is ready, for its test.)
	async function listCues() {
		const id = ++listRequest;
		document.body.dataset.cues = 'listing';
		cues = [];
		cueCount.textContent = '';
		for (const point of points) {
			point.old.value = '';
			point.now.value = '';
			point.find.value = '';
			point.found.replaceChildren();
		}
		if (pending.length === 0) {
			document.body.dataset.cues = 'listed';
			return;
		}
		await ready;
		worker.postMessage({kind: 'list', id, file: pending[0], format: formatSelect.value});
	}

	function showCues(message) {
		if (message.id !== listRequest)
			return; // a list for an earlier choice
		cues = message.cues;
		const name = pending[0].name;
		cueCount.textContent = cues.length === 0
			? 'No cue found in ' + name + ': type the times the two cues start at.'
			: plural(cues.length, 'cue', 'cues') + ' in ' + name + ' (' + message.format + ').';
		if (cues.length > 0) {
			points[0].old.value = cues[0].stamp;
			points[1].old.value = cues[cues.length - 1].stamp;
		}
		document.body.dataset.cues = 'listed';
	}

	// The first cues whose time or words hold what was typed, each a button
	// that takes its time.
	function findCues(point) {
		const wanted = point.find.value.trim().toLowerCase();
		const shown = [];
		for (let k = 0; k < cues.length && wanted !== '' && shown.length < SHOWN_CUES; k++) {
			if (cues[k].stamp.includes(wanted) || cues[k].text.toLowerCase().includes(wanted))
				shown.push(k);
		}
		point.found.replaceChildren(...shown.map((k) => {
			const item = document.createElement('li');
			const button = document.createElement('button');
			button.type = 'button';
			button.textContent = (k + 1).toLocaleString('en') + ': ' + cues[k].stamp + '  ' + cues[k].text;
			button.addEventListener('click', () => {
				point.old.value = cues[k].stamp;
				if (point.now.value === '')
					point.now.value = cues[k].stamp;
				point.now.focus();
			});
			item.append(button);
			return item;
		}));
	}
	for (const point of points)
		point.find.addEventListener('input', () => findCues(point));

	function choose(files) {
		pending = Array.from(files);
		showChosen();
		listCues();
	}
	filesInput.addEventListener('change', () => choose(filesInput.files));
	formatSelect.addEventListener('change', listCues);
	for (const name of ['dragenter', 'dragover']) {
		dropZone.addEventListener(name, (event) => {
			event.preventDefault();
			dropZone.classList.add('over');
		});
	}
	for (const name of ['dragleave', 'drop']) {
		dropZone.addEventListener(name, () => dropZone.classList.remove('over'));
	}
	dropZone.addEventListener('drop', (event) => {
		event.preventDefault();
		choose(event.dataTransfer.files);
	});

	swapButton.addEventListener('click', () => {
		const source = sourceInput.value;
		sourceInput.value = targetInput.value;
		targetInput.value = source;
	});

	// ---- What to do, and the words for what happened ----

	// A time as --map reads it: S, M:SS or H:MM:SS, and 1 to 3 decimals.
	const TIME = /^\d{1,9}(?::[0-5]\d){0,2}(?:[.,]\d{1,3})?$/;

	// What is wrong with the shown job's boxes, naming the box, or null.
	function checkBoxes(job) {
		if (job.kind === 'rates') {
			for (const [which, value] of [['source', job.source], ['target', job.target]]) {
				if (value.trim() === '')
					return 'Not converted: the ' + which + ' rate box is empty.';
			}
		} else if (job.kind === 'shift') {
			if (job.shift.trim() === '')
				return 'Not converted: the shift box is empty.';
		} else {
			for (const [n, point] of points.entries()) {
				const boxes = [['\u201cstarts at\u201d', n === 0 ? job.old1 : job.old2],
					['\u201cshould start at\u201d', n === 0 ? job.new1 : job.new2]];
				for (const [box, value] of boxes) {
					const where = 'the ' + point.which + ' cue\u2019s ' + box;
					if (value === '')
						return 'Not converted: ' + where + ' box is empty.';
					if (!TIME.test(value)) {
						return 'Not converted: ' + where + ' time \u201c' + value + '\u201d is not a time such as ' +
							'1:02.5 or 00:01:02,000.';
					}
				}
			}
		}
		return null;
	}

	// The result's name: the input's, what was done, and its extension (the
	// format's, where the input has none). A rate is written as the tool read
	// it, with at most 3 decimals: film.25fps.srt, film.29.97fps.srt.
	function outputName(inputName, job, result) {
		const dot = inputName.lastIndexOf('.');
		const stem = dot > 0 ? inputName.slice(0, dot) : inputName;
		const extension = dot > 0 ? inputName.slice(dot) : EXTENSIONS[result.format] || '.srt';
		if (job.kind === 'shift')
			return stem + '.shifted' + extension;
		if (job.kind === 'map')
			return stem + '.synced' + extension;
		let rate = result.targetRate.toFixed(3).replace(/\.?0+$/, '');
		if (rate === '0')
			rate = String(result.targetRate); // a rate below a thousandth
		return stem + '.' + rate + 'fps' + extension;
	}

	function plural(count, one, many) {
		return count.toLocaleString('en') + ' ' + (count === 1 ? one : many);
	}

	// The library's values for a refused choice (srtretime.h), in the
	// page's words: a rate's, the shift's, or the two cues' (naming the
	// boxes where they say which).
	const RATE_REASONS = {
		1: 'not a number above zero', // SRTRETIME_RATE_NOT_ABOVE_ZERO
		2: 'too large', // SRTRETIME_RATE_TOO_LARGE
	};
	const MAP_REASONS = {
		4: 'the two cues\u2019 times are not times such as 00:01:02,000', // SRTRETIME_NOT_A_MAP_POINT
		5: 'the two \u201cstarts at\u201d times are the same', // SRTRETIME_MAP_SAME_OLD_TIMES
		6: 'the two \u201cshould start at\u201d times are the same', // SRTRETIME_MAP_SAME_NEW_TIMES
		7: 'the two \u201cshould start at\u201d times run the other way from the two \u201cstarts at\u201d times',
	};

	// Why the worker refused the choices ({which, problem}), in the page's
	// words, naming the box.
	function refusal(refused, job) {
		if (refused.which === 'source' || refused.which === 'target') {
			const text = refused.which === 'source' ? job.source : job.target;
			return 'Not converted: the ' + refused.which + ' rate \u201c' + text + '\u201d is ' +
				(RATE_REASONS[refused.problem] || RATE_REASONS[1]) + '.';
		}
		if (refused.which === 'shift') {
			return 'Not converted: the shift \u201c' + job.shift + '\u201d is not a duration such as -2.5, ' +
				'+1:02 or 0:01:02,500.';
		}
		if (refused.which === 'map')
			return 'Not converted: ' + (MAP_REASONS[refused.problem] || MAP_REASONS[4]) + '.';
		return 'Not converted: the ' + refused.which + ' choice cannot be used.';
	}

	// How many lines were left as they were, and why the first was.
	function leftWords(result) {
		return plural(result.leftUnchanged, 'timing line', 'timing lines') + ' left as ' +
			(result.leftUnchanged === 1 ? 'it was' : 'they were') + ' (the first at line ' +
			result.firstUnchangedLine.toLocaleString('en') + ': ' + result.unchangedReason + ')';
	}

	function describe(result, job) {
		if (result.failed === 'error') {
			return 'Not converted: the converter failed (' + result.error + '). Reload the page and ' +
				'try again.';
		}
		if (result.status === 255)
			return result.pageWords || refusal(result.refused, job);
		if (result.status !== 0 && result.failed === 'write')
			return 'Not converted: the result could not be stored; the browser\u2019s storage may be full.';
		if (result.status !== 0) {
			return 'Not converted: the file could not be read to its end. It may have changed or been ' +
				'moved after you chose it; choose it again.';
		}
		if (result.timingLines === 0) {
			return 'Nothing retimed: no timing line (such as 00:01:00,000 --> 00:01:02,500 on a line of ' +
				'its own) was found in it as ' + result.format + '. Is this a SubRip (.srt), WebVTT (.vtt), ASS ' +
				'(.ass, .ssa) or SBV (.sbv) file? A file that is not text, or UTF-16 text saved without its ' +
				'byte-order mark, has none that can be seen. No file to download.';
		}
		const retimed = result.timingLines - result.leftUnchanged;
		if (retimed === 0)
			return 'Nothing retimed: ' + leftWords(result) + '. No file to download.';
		let text = 'Done: ' + plural(retimed, 'timing line', 'timing lines') + ' retimed';
		if (result.leftUnchanged > 0)
			text += ', ' + leftWords(result);
		return text + '.';
	}

	function addEntry(file, job) {
		const item = document.createElement('li');
		const name = document.createElement('p');
		name.className = 'name';
		name.textContent = file.name;
		const progress = document.createElement('progress');
		progress.max = 1;
		progress.value = 0;
		progress.setAttribute('aria-label', 'Progress of ' + file.name);
		const status = document.createElement('p');
		status.className = 'status';
		status.textContent = 'Waiting\u2026';
		item.append(name, progress, status);
		results.append(item);
		return {item, progress, status, file, job};
	}

	// What -v says, in words: the first and last stamps before and after,
	// and how far the last one moved.
	function showFacts(entry, result) {
		const sample = document.createElement('dl');
		sample.className = 'sample';
		const facts = [['First stamp before', result.firstBefore], ['after', result.firstAfter],
			['Last stamp before', result.lastBefore], ['after', result.lastAfter],
			['Last stamp moved', result.lastChange]];
		if (result.slope !== '')
			facts.push(['The two cues imply', result.slope]);
		facts.push(['Format', result.format]);
		for (const [label, line] of facts) {
			const term = document.createElement('dt');
			term.textContent = label;
			const value = document.createElement('dd');
			const code = document.createElement('code');
			code.textContent = line;
			value.append(code);
			sample.append(term, value);
		}
		entry.item.append(sample);
	}

	function finish(entry, result) {
		entry.progress.value = 1;
		entry.progress.hidden = true;
		// For measuring: from the click to the result, as the user waits.
		entry.item.dataset.seconds = ((performance.now() - entry.job.clicked) / 1000).toFixed(3);
		entry.status.textContent = describe(result, entry.job);
		const retimed = result.status === 0 && result.timingLines > result.leftUnchanged;
		entry.item.classList.add(result.status !== 0 ? 'failed' : retimed ? 'done' : 'unchanged');
		if (result.status !== 0)
			return;
		if (result.firstBefore !== '')
			showFacts(entry, result);
		if (!retimed)
			return; // nothing to download: the file would be the same
		const link = document.createElement('a');
		link.className = 'download';
		link.href = URL.createObjectURL(result.output);
		downloads.push(link.href);
		link.download = outputName(entry.file.name, entry.job, result);
		link.textContent = 'Download ' + link.download;
		entry.item.append(link);
		saved.push({name: link.download, blob: result.output});
	}

	worker.addEventListener('message', (event) => {
		const message = event.data;
		if (message.kind === 'cues') {
			showCues(message);
			return;
		}
		const entry = waiting.get(message.id);
		if (entry === undefined)
			return;
		if (message.kind === 'progress') {
			entry.progress.value = message.total === 0 ? 1 : message.done / message.total;
			entry.status.textContent = 'Converting\u2026';
		} else if (message.kind === 'done') {
			waiting.delete(message.id);
			finish(entry, message);
			if (waiting.size === 0)
				allDone();
		}
	});

	// Every file of the batch has its result: the buttons come back, and
	// "save all" is offered for more than one download.
	function allDone() {
		convertButton.disabled = pending.length === 0;
		clearButton.disabled = false;
		saveAll.hidden = saved.length < 2;
	}

	// A worker that fails outside a conversion (it could not start, say):
	// every file still waiting says so.
	worker.addEventListener('error', (event) => {
		for (const [id, entry] of waiting) {
			waiting.delete(id);
			finish(entry, {status: -5, failed: 'error', error: event.message || 'the converter stopped'});
		}
		allDone();
	});

	// ---- Save all, and clearing ----

	// Every downloadable result in one stored zip, each under its download's
	// name (made unique: "name (2).srt").
	zipButton.addEventListener('click', async () => {
		zipButton.disabled = true;
		zipStatus.textContent = 'Building srtretime-results.zip\u2026';
		const taken = new Set();
		const entries = saved.map(({name, blob}) => {
			let unique = name;
			for (let n = 2; taken.has(unique); n++) {
				const dot = name.lastIndexOf('.');
				unique = dot > 0 ? name.slice(0, dot) + ' (' + n + ')' + name.slice(dot) : name + ' (' + n + ')';
			}
			taken.add(unique);
			return {name: unique, blob};
		});
		const archive = await srtretimeZip.build(entries);
		const link = document.createElement('a');
		link.className = 'download';
		link.href = URL.createObjectURL(archive);
		downloads.push(link.href);
		link.download = 'srtretime-results.zip';
		link.textContent = 'Download srtretime-results.zip (' + plural(entries.length, 'file', 'files') + ')';
		zipStatus.replaceChildren(link);
		zipButton.disabled = false;
	});

	// Clearing lets go of every result: its download's memory and, where
	// the page keeps results in the browser's storage, its file there.
	clearButton.addEventListener('click', () => {
		for (const url of downloads)
			URL.revokeObjectURL(url);
		downloads = [];
		saved = [];
		results.replaceChildren();
		zipStatus.replaceChildren();
		saveAll.hidden = true;
		worker.postMessage({kind: 'clear'});
		clearButton.disabled = true;
		convertButton.focus();
	});

	form.addEventListener('submit', async (event) => {
		event.preventDefault();
		if (pending.length === 0)
			return;
		convertButton.disabled = true;
		clearButton.disabled = true;
		saveAll.hidden = true;
		zipStatus.replaceChildren();
		await ready;
		const job = {
			kind: chosenJob(),
			source: sourceInput.value,
			target: targetInput.value,
			shift: shiftInput.value,
			old1: points[0].old.value.trim(), new1: points[0].now.value.trim(),
			old2: points[1].old.value.trim(), new2: points[1].now.value.trim(),
			format: formatSelect.value,
			lineEnds: lineEndsSelect.value,
			clicked: performance.now(),
		};
		const wrong = checkBoxes(job);
		let first = null;
		for (const file of pending) {
			const entry = addEntry(file, job);
			first = first || entry;
			if (wrong !== null) {
				finish(entry, {status: 255, pageWords: wrong});
				continue;
			}
			const id = nextId++;
			waiting.set(id, entry);
			worker.postMessage({kind: 'convert', id, file, choice: job});
		}
		if (waiting.size === 0)
			allDone();
		// The disabled button loses the keyboard focus; it goes to the
		// first new result instead of to the page's start.
		first.item.tabIndex = -1;
		first.item.focus();
	});

	showChosen();
	showPanel();
})();
