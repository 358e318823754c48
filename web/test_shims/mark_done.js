// Run in the page's worker before its own code by the browser test: marks
// the "done" message of a conversion that took the way a shim put in (the
// worker converts one file at a time). Each shim after this one sets
// usedOtherWay.value when its way is taken.
const usedOtherWay = {value: false};
const post = self.postMessage.bind(self);
self.postMessage = (message, transfer) => {
	if (message && message.kind === 'done') {
		message = Object.assign({otherWay: usedOtherWay.value}, message);
		usedOtherWay.value = false;
	}
	post(message, transfer);
};
