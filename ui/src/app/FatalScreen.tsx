import { PRODUCT_TITLE } from '../shared/constants';
import { T } from '../shared/texts';

export function FatalScreen() {
  return (
    <div className="fatal" role="alert" data-testid="fatal">
      <h1>{PRODUCT_TITLE}</h1>
      <p className="fatal-title">{T.bridgeMissing}</p>
      <p className="fatal-detail">{T.bridgeMissingDetail}</p>
    </div>
  );
}
