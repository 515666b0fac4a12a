name
	DIALOG_PANEL_FRAME_CENTRE
image_filename
	
image_path
	$HERE
border_left_gap
	14
border_right_gap
	14
border_top_gap
	12
border_bottom_gap
	4
