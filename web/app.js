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
	const lineEndsSelect = document.getElementById('line-ends');
	const points = [1, 2].map((n) => ({
		cue: document.getElementById('map-cue-' + n),
		old: document.getElementById('map-old-' + n),
		now: document.getElementById('map-new-' + n),
	}));

	let pending = []; // the files chosen or dropped
	const waiting = new Map(); // conversion id -> its entry in the results
	let downloads = []; // the object URLs of the results shown, until cleared
	let nextId = 1;

	// The worker's source is its function; the module's bytes come from
	// wasm.js. Neither is fetched, so the page works from a folder on disk.
	const workerSource = '(' + srtretimeWorker.toString() + ')(self);';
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

	function showPanel() {
		const job = chosenJob();
		for (const [name, panel] of Object.entries(panels))
			panel.hidden = name !== job;
	}
	for (const input of jobInputs)
		input.addEventListener('change', showPanel);

	// The cues of the first file chosen, for picking the two of a sync:
	// each timing line's first stamp, found as the tool finds them (a
	// stamp, "-->", a stamp), from the file's first 8 MiB.
	const TIMING_LINE = /^[ \t]*(\d{1,9}:\d\d:\d\d[,.]\d{1,3})[ \t]*-->[ \t]*\d{1,9}:\d\d:\d\d[,.]\d{1,3}(?:[ \t]|$)/;
	async function listCues(file) {
		const bytes = new Uint8Array(await file.slice(0, 8 << 20).arrayBuffer());
		const encoding = bytes[0] === 0xFF && bytes[1] === 0xFE ? 'utf-16le'
			: bytes[0] === 0xFE && bytes[1] === 0xFF ? 'utf-16be' : 'utf-8';
		const lines = new TextDecoder(encoding).decode(bytes).split(/\r\n|\n|\r/);
		const cues = [];
		for (let i = 0; i < lines.length; i++) {
			const found = TIMING_LINE.exec(lines[i]);
			if (found)
				cues.push({stamp: found[1], text: (lines[i + 1] || '').slice(0, 40)});
		}
		return cues;
	}

	function pick(point) {
		point.old.value = point.cue.value;
		if (point.now.value === '')
			point.now.value = point.cue.value;
	}

	// (The page's state says when the list is ready, for its test.)
	async function showCues() {
		document.body.dataset.cues = 'listing';
		const cues = pending.length === 0 ? [] : await listCues(pending[0]).catch(() => []);
		points.forEach((point, n) => {
			point.cue.replaceChildren(...cues.map((cue, k) => {
				const option = document.createElement('option');
				option.value = cue.stamp;
				option.textContent = (k + 1) + ': ' + cue.stamp + '  ' + cue.text;
				return option;
			}));
			if (cues.length > 0) {
				point.cue.selectedIndex = n === 0 ? 0 : cues.length - 1;
				point.old.value = point.cue.value;
				point.now.value = '';
			}
		});
		document.body.dataset.cues = 'listed';
	}
	for (const point of points)
		point.cue.addEventListener('change', () => pick(point));

	filesInput.addEventListener('change', () => {
		pending = Array.from(filesInput.files);
		showChosen();
		showCues();
	});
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
		pending = Array.from(event.dataTransfer.files);
		showChosen();
		showCues();
	});

	swapButton.addEventListener('click', () => {
		const source = sourceInput.value;
		sourceInput.value = targetInput.value;
		targetInput.value = source;
	});

	// The output's name: the input's, and what was done, before its
	// extension.
	function outputName(inputName, job) {
		const dot = inputName.lastIndexOf('.');
		const stem = dot > 0 ? inputName.slice(0, dot) : inputName;
		const extension = dot > 0 ? inputName.slice(dot) : '.srt';
		if (job.kind === 'shift')
			return stem + '.shifted' + extension;
		if (job.kind === 'map')
			return stem + '.synced' + extension;
		const rate = job.target.trim().replace(/[^0-9A-Za-z.,_-]/g, '_');
		return stem + '.' + rate + 'fps' + extension;
	}

	function plural(count, one, many) {
		return count.toLocaleString('en') + ' ' + (count === 1 ? one : many);
	}

	// The library's values for a refused choice (srtretime.h), in the
	// page's words.
	const REASONS = {
		1: 'is not a number above zero', // SRTRETIME_RATE_NOT_ABOVE_ZERO
		2: 'is too large to be a frame rate', // SRTRETIME_RATE_TOO_LARGE
		3: 'is not a duration such as -2.5, +1:02 or 0:01:02,500', // SRTRETIME_NOT_A_DURATION
		4: 'they are not times such as 00:01:02,000', // SRTRETIME_NOT_A_MAP_POINT
		5: 'the two cues start at the same time', // SRTRETIME_MAP_SAME_OLD_TIMES
		6: 'the two new times are the same', // SRTRETIME_MAP_SAME_NEW_TIMES
		7: 'the two cues would swap places', // SRTRETIME_MAP_BACKWARDS
	};

	// Why the worker refused the choices, in the page's words.
	function refusal(refused, job) {
		const reason = REASONS[refused.problem] || 'it cannot be used';
		if (refused.which === 'source' || refused.which === 'target') {
			const text = refused.which === 'source' ? job.source : job.target;
			return 'Not converted: the ' + refused.which + ' rate \u201c' + text + '\u201d ' + reason + '.';
		}
		if (refused.which === 'shift')
			return 'Not converted: the shift \u201c' + job.shift + '\u201d ' + reason + '.';
		if (refused.which === 'map')
			return 'Not converted: the two cues\u2019 times: ' + reason + '.';
		return 'Not converted: ' + reason + '.';
	}

	function describe(result, job) {
		if (result.failed === 'error') {
			return 'Not converted: the converter failed (' + result.error + '). Reload the page and ' +
				'try again.';
		}
		if (result.status === 255)
			return refusal(result.refused, job);
		if (result.status !== 0 && result.failed === 'write')
			return 'Not converted: the result could not be stored; the browser\u2019s storage may be full.';
		if (result.status !== 0) {
			return 'Not converted: the file could not be read to its end. It may have changed or been ' +
				'moved after you chose it; choose it again.';
		}
		if (result.timingLines === 0) {
			return 'Nothing retimed: no timing line (such as 00:01:00,000 --> 00:01:02,500 on a line of ' +
				'its own) was found. Is this a SubRip (.srt), WebVTT (.vtt), ASS (.ass, .ssa) or SBV (.sbv) file? A file that is not text, or UTF-16 ' +
				'text saved without its byte-order mark, has none that can be seen.';
		}
		let text = 'Done: ' + plural(result.timingLines - result.leftUnchanged, 'timing line', 'timing lines') +
			' retimed';
		if (result.leftUnchanged > 0) {
			text += ', ' + plural(result.leftUnchanged, 'line', 'lines') +
				' left as ' + (result.leftUnchanged === 1 ? 'it was' : 'they were') +
				' because a new time would be below zero or need more than 9 hour digits (the first at line ' +
				result.firstUnchangedLine.toLocaleString('en') + ')';
		}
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

	function finish(entry, result) {
		entry.progress.value = 1;
		entry.progress.hidden = true;
		// For measuring: from the click to the result, as the user waits.
		entry.item.dataset.seconds = ((performance.now() - entry.job.clicked) / 1000).toFixed(3);
		entry.status.textContent = describe(result, entry.job);
		entry.item.classList.add(result.status === 0 ? 'done' : 'failed');
		if (result.status !== 0)
			return;
		if (result.firstBefore !== '') {
			// What -v says, in words: the first and last stamps before and
			// after, and how far the last one moved.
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
		const link = document.createElement('a');
		link.className = 'download';
		link.href = URL.createObjectURL(result.output);
		downloads.push(link.href);
		link.download = outputName(entry.file.name, entry.job);
		link.textContent = 'Download ' + link.download;
		entry.item.append(link);
	}

	worker.addEventListener('message', (event) => {
		const message = event.data;
		const entry = waiting.get(message.id);
		if (entry === undefined)
			return;
		if (message.kind === 'progress') {
			entry.progress.value = message.total === 0 ? 1 : message.done / message.total;
			entry.status.textContent = 'Converting\u2026';
		} else if (message.kind === 'done') {
			waiting.delete(message.id);
			finish(entry, message);
			if (waiting.size === 0) {
				convertButton.disabled = pending.length === 0;
				clearButton.disabled = false;
			}
		}
	});

	// A worker that fails outside a conversion (it could not start, say):
	// every file still waiting says so.
	worker.addEventListener('error', (event) => {
		for (const [id, entry] of waiting) {
			waiting.delete(id);
			finish(entry, {status: -5, failed: 'error', error: event.message || 'the converter stopped'});
		}
		convertButton.disabled = pending.length === 0;
		clearButton.disabled = false;
	});

	// Clearing lets go of every result: its download's memory and, where
	// the page keeps results in the browser's storage, its file there.
	clearButton.addEventListener('click', () => {
		for (const url of downloads)
			URL.revokeObjectURL(url);
		downloads = [];
		results.replaceChildren();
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
		await ready;
		const job = {
			kind: chosenJob(),
			source: sourceInput.value,
			target: targetInput.value,
			shift: shiftInput.value,
			old1: points[0].old.value, new1: points[0].now.value,
			old2: points[1].old.value, new2: points[1].now.value,
			lineEnds: lineEndsSelect.value,
			clicked: performance.now(),
		};
		let first = null;
		for (const file of pending) {
			const id = nextId++;
			const entry = addEntry(file, job);
			first = first || entry;
			waiting.set(id, entry);
			worker.postMessage({kind: 'convert', id, file, choice: job});
		}
		// The disabled button loses the keyboard focus; it goes to the
		// first new result instead of to the page's start.
		first.item.tabIndex = -1;
		first.item.focus();
	});

	showChosen();
	showPanel();
})();
