// Run in the page before its own scripts by the browser test: starts
// every worker of the page with WORKER_CODE (filled in by the test), and
// counts in window.otherWayConversions the conversions that took the way
// a shim put in. The worker's script is a Blob, which a page from disk may
// not import into another worker, so the new worker's script is the code
// and that Blob, joined.
(() => {
	const code = WORKER_CODE;
	const scripts = new Map();
	const createObjectURL = URL.createObjectURL;
	URL.createObjectURL = (object) => {
		const url = createObjectURL.call(URL, object);
		if (object instanceof Blob && object.type === 'text/javascript')
			scripts.set(url, object);
		return url;
	};
	const Original = window.Worker;
	window.otherWayConversions = 0;
	window.Worker = function (url, options) {
		const source = new Blob([code, scripts.get(String(url))], {type: 'text/javascript'});
		const worker = new Original(createObjectURL.call(URL, source), options);
		worker.addEventListener('message', (event) => {
			if (event.data && event.data.otherWay)
				window.otherWayConversions++;
		});
		return worker;
	};
})();
