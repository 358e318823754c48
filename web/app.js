// The page: picks the files and rates, hands each file to the worker, and shows what happened in words.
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

	filesInput.addEventListener('change', () => {
		pending = Array.from(filesInput.files);
		showChosen();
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
	});

	swapButton.addEventListener('click', () => {
		const source = sourceInput.value;
		sourceInput.value = targetInput.value;
		targetInput.value = source;
	});

	// The output's name: the input's, without .srt, and the target rate.
	function outputName(inputName, target) {
		const stem = inputName.replace(/\.srt$/i, '');
		const rate = target.trim().replace(/[^0-9A-Za-z.,_-]/g, '_');
		return stem + '.' + rate + 'fps.srt';
	}

	function plural(count, one, many) {
		return count.toLocaleString('en') + ' ' + (count === 1 ? one : many);
	}

	function describe(result, job) {
		if (result.failed === 'error') {
			return 'Not converted: the converter failed (' + result.error + '). Reload the page and ' +
				'try again.';
		}
		if (!result.sourceUsable || !result.targetUsable) {
			const which = !result.sourceUsable ? ['source', job.source] : ['target', job.target];
			return 'Not converted: the ' + which[0] + ' rate \u201c' + which[1] +
				'\u201d is not a number above zero.';
		}
		if (result.status !== 0 && result.failed === 'write')
			return 'Not converted: the result could not be stored; the browser\u2019s storage may be full.';
		if (result.status !== 0) {
			return 'Not converted: the file could not be read to its end. It may have changed or been ' +
				'moved after you chose it; choose it again.';
		}
		if (result.timingLines === 0) {
			return 'Nothing retimed: no timing line (such as 00:01:00,000 --> 00:01:02,500 on a line of ' +
				'its own) was found. Is this a SubRip (.srt) file? A file that is not text, or UTF-16 ' +
				'text saved without its byte-order mark, has none that can be seen.';
		}
		let text = 'Done: ' + plural(result.timingLines - result.leftUnchanged, 'timing line', 'timing lines') +
			' retimed';
		if (result.leftUnchanged > 0) {
			text += ', ' + plural(result.leftUnchanged, 'line', 'lines') +
				' left as ' + (result.leftUnchanged === 1 ? 'it was' : 'they were') +
				' because a new stamp would not fit';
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
			const sample = document.createElement('dl');
			sample.className = 'sample';
			const lines = result.firstUnchanged
				? [['First cue, left as it was (a new stamp would not fit)', result.firstBefore]]
				: [['First cue before', result.firstBefore], ['after', result.firstAfter]];
			for (const [label, line] of lines) {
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
		link.download = outputName(entry.file.name, entry.job.target);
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
		const job = {source: sourceInput.value, target: targetInput.value, clicked: performance.now()};
		let first = null;
		for (const file of pending) {
			const id = nextId++;
			const entry = addEntry(file, job);
			first = first || entry;
			waiting.set(id, entry);
			worker.postMessage({kind: 'convert', id, file, source: job.source, target: job.target});
		}
		// The disabled button loses the keyboard focus; it goes to the
		// first new result instead of to the page's start.
		first.item.tabIndex = -1;
		first.item.focus();
	});

	showChosen();
})();
